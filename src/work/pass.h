// One pass: the repeats of one unit size in one record, numbered, filtered
// and handed to every output's formatter, a batch at a time; and the
// sorted outputs' lines of a range of a record, every unit size at once.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "scan/loci.h"
#include "scan/scanner.h"
#include "work/part_maker.h"

namespace tandoscan {

// Repeats formatted per part: bounds what a pass holds in memory.
inline constexpr std::size_t PASS_BATCH = std::size_t{1} << 13;

// A record whose ID is long has its batches formatted in several parts,
// each of as many repeats as hold about this many bytes of ID (one repeat
// at least): every line of a file that names records by ID holds the ID,
// and a part is made whole before it is written.
inline constexpr std::size_t PART_ID_BYTES = std::size_t{1} << 20;

// The repeats of a part of `record`'s passes: PASS_BATCH, fewer for a long
// ID. Parts so cut join up to the same text.
std::size_t part_repeats(const record_view& record);

// One pass built from its hits as they come, a list at a time, in order:
// the hits need not all be held at once. Its parts go to `out`, the last
// one with the pass's progress lines; a pass without hits makes nothing.
// Before each part that holds repeats is formatted, the maker is asked for
// room (it may wait).
//
// A builder may also make one piece of a pass: the hits after the first
// `ranks_before` of it, begun at a part's edge (a multiple of PASS_BATCH),
// so that its parts are those the whole pass would have. A piece that
// does not end the pass ends on a part's edge too (end_piece); the last
// one ends with end_pass_piece(), its progress lines, which need what every
// piece kept, made when it is written.
class pass_builder {
public:
    // `scratch` holds the batch of repeats (empty; given back empty), and
    // keeps its room from pass to pass. The record, the maker and the
    // scratch table must outlive the builder.
    pass_builder(const record_view& record, std::int64_t size, part_maker& out,
                 repeat_table& scratch, std::int64_t ranks_before = 0);
    // The next hits of the pass, after those added before.
    void add(std::span<const repeat_hit> hits);
    void finish();
    void end_piece();
    void end_pass_piece(std::int64_t count);
    // Repeats kept so far in the parts made.
    std::int64_t kept() const { return kept_; }

private:
    void flush();
    void format_batch();

    const record_view& record_;
    const std::int64_t size_;
    part_maker& out_;
    repeat_table& batch_;
    std::int64_t count_ = 0;  // the last rank given
    std::int64_t kept_ = 0;
};

// The sorted outputs' parts for one range of `record`, a batch of repeats
// each: the kept repeats of every size of `scan` among `hits` (one list
// per slot of the plan), sorted by start, then end, then unit length.
// Makes nothing when no repeat is kept; returns whether some was. The
// scratch tables keep their room from record to record.
struct sorted_scratch {
    repeat_table kept, batch;
};
bool build_sorted(const record_view& record, const scan_plan& scan,
                  const std::vector<hit_list>& hits, part_maker& out, sorted_scratch& scratch);

// The bytes of the tables build_sorted holds for `hits` at most.
std::uint64_t sorted_table_bytes(const std::vector<hit_list>& hits);

// The kept repeats of every size of `scan` among `hits`, sorted as
// build_sorted sorts them, each widened by its partial copies, into
// `members` (replaced).
void widen_kept(const record_view& record, const scan_plan& scan, const std::vector<hit_list>& hits,
                std::vector<locus_member>& members, sorted_scratch& scratch);

// The parts of the writers of loci for `loci` of `table`: a part per
// batch of loci of about part_repeats members (one locus at least). Makes
// nothing without loci; returns whether it made some.
bool format_loci(const record_view& record, const locus_table& table, std::span<const locus> loci,
                 part_maker& out);

// The loci of a record scanned whole, joined at `gap`, formatted as
// format_loci does. The scratch tables keep their room from record to
// record.
struct loci_scratch {
    sorted_scratch sorted;
    std::vector<locus_member> members;
    locus_table table;
};
bool build_loci(const record_view& record, const scan_plan& scan, const std::vector<hit_list>& hits,
                std::int64_t gap, part_maker& out, loci_scratch& scratch);

// The bytes of the tables build_loci holds for `hits` at most.
std::uint64_t loci_table_bytes(const std::vector<hit_list>& hits);

// Loci joined at `gap` from members that come a window of a record at a
// time, in order (of start, then end, then unit length): the loci that a
// window's members close are formatted as format_loci does; the last
// stays open for the next window's members, until finish(). The loci are
// those of all the members at once.
class window_loci {
public:
    window_loci(const record_view& record, std::int64_t gap, part_maker& out)
        : record_(record), gap_(gap), out_(out) {}
    // Returns whether it formatted some locus.
    bool add(std::span<const locus_member> members);
    bool finish();

private:
    void close_open();

    const record_view& record_;
    const std::int64_t gap_;
    part_maker& out_;
    locus_table open_, done_;
    std::int64_t reach_ = NO_REACH;
};

}  // namespace tandoscan
