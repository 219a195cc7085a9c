// Loci: the kept repeats of a record, every unit size, joined where they
// overlap or lie at most a gap apart. A repeat is widened first by its
// partial copies (the bases on either side that go on with its period,
// fewer than a unit: `acacaca` is `ac` three times and an `a`), and loci
// are joined transitively, so that every repeat is in exactly one locus.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "scan/repeat_table.h"

namespace tandoscan {

// A kept repeat and its span with its partial copies, 0-based, [from, to).
struct locus_member {
    repeat_record repeat;
    std::int64_t from, to;
};

// A locus: its span, 0-based, [from, to), and its members, `count` of them
// from `first` on in the table's members, in order of start, then end,
// then unit length.
struct locus {
    std::int64_t from, to;
    std::size_t first, count;
};

struct locus_table {
    std::vector<locus_member> members;
    std::vector<locus> loci;
    void clear() {
        members.clear();
        loci.clear();
    }
    std::span<const locus_member> members_of(const locus& l) const {
        return std::span<const locus_member>(members).subspan(l.first, l.count);
    }
};

// `r` (a kept repeat of `dna`, `bases` long) with its partial copies.
locus_member widen(const repeat_record& r, const char* dna, std::int64_t bases);

// How far a locus reaches: a member that begins at or before this joins it.
inline std::int64_t reach_of(const locus_member& m, std::int64_t gap) { return m.to + gap; }

// No locus before: nothing joins it.
inline constexpr std::int64_t NO_REACH = std::numeric_limits<std::int64_t>::min();

// Joins `members` (sorted by start, then end, then unit length, spans
// widened) into loci appended to `out`, with those members: a member that
// begins at most `gap` bases after the furthest end of the locus before
// it (or within it) joins that locus. `reach` is the reach of the locus
// open before the first member (NO_REACH for none): members that join it
// are not `out`'s. Returns the reach after the last member.
std::int64_t join_loci(std::span<const locus_member> members, std::int64_t gap, std::int64_t reach,
                       locus_table& out);

// `m` joins the last locus of `out` when it begins within `reach` (the
// locus's, made larger as it joins); returns whether it did.
bool join_last(locus_table& out, const locus_member& m, std::int64_t gap, std::int64_t& reach);

}  // namespace tandoscan
