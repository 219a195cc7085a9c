// What the files say of a locus besides its span and members: its motifs
// (each member's unit as read from its first base, upper case, distinct,
// in order of first appearance) with their canonical forms, the main
// motif (whose members' copies cover the most bases; the first on a tie),
// the bases its members cover, and its kind. Made once for a batch of
// loci and read by every writer of loci.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/formatter.h"
#include "scan/loci.h"

namespace tandoscan {

enum class locus_kind : std::uint8_t {
    simple,       // one repeat
    interrupted,  // several repeats, one canonical motif
    compound,     // several canonical motifs
};

std::string_view locus_kind_name(locus_kind kind);

struct locus_motif {
    std::uint32_t at, length;  // its letters in `letters`, its canonical form right after
    std::int64_t bases;        // bases of its members' copies
};

struct locus_note {
    std::size_t first_motif, motifs;  // in `motifs`
    std::size_t main;                 // the main motif's index among the locus's
    std::int64_t covered;             // bases of the span within some member's span
    std::int64_t length;              // bases of the span
    locus_kind kind;
    // No base of the span lies outside every member.
    bool touching() const { return covered == length; }
};

// A batch of loci with their notes, as the writers of loci take it: some
// of a table's loci, in order.
struct locus_batch {
    const locus_table* table = nullptr;
    std::span<const locus> loci;
    std::vector<locus_note> notes;            // one per locus
    std::vector<locus_motif> motifs;          // the loci's, one after the other
    std::vector<std::uint32_t> member_motif;  // each member's motif, among its locus's
    std::size_t member_base = 0;              // the member of member_motif's first
    std::string letters;

    std::span<const locus_member> members_of(const locus& l) const { return table->members_of(l); }
    std::uint32_t motif_of(std::size_t member) const { return member_motif[member - member_base]; }
    std::string_view motif(const locus_note& n, std::size_t i) const {
        const locus_motif& m = motifs[n.first_motif + i];
        return std::string_view(letters).substr(m.at, m.length);
    }
    std::string_view canonical(const locus_note& n, std::size_t i) const {
        const locus_motif& m = motifs[n.first_motif + i];
        return std::string_view(letters).substr(m.at + m.length, m.length);
    }
    std::string_view main_motif(const locus_note& n) const { return motif(n, n.main); }
    std::string_view main_canonical(const locus_note& n) const { return canonical(n, n.main); }
};

// `loci` of `table` (of `record`'s bases) with their notes, into `out`.
void note_loci(const locus_table& table, std::span<const locus> loci, const record_view& record,
               locus_batch& out);

// Purity, bases covered by members over the locus's length, with three
// decimals, rounded half up ("0.976", "1.000"), at `p`, which has room for
// it (at most 24 characters).
char* put_purity(char* p, const locus_note& n);

// The locus's structure: each member's motif as `(M)` then `repeat_mark`,
// with the bases between two members that lie in neither, upper case
// ("(T)nC(T)n" with mark "n").
void append_structure(std::string& out, const locus_batch& batch, const locus& l,
                      const locus_note& n, const char* dna, std::string_view repeat_mark);

}  // namespace tandoscan
