// Finds the perfect tandem repeats of one unit size, or of a range of
// sizes, in a record.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "base/large_blocks.h"

namespace tandoscan {

namespace scan_kernels {
class record_scan;
}

// A repeat found by the scan: its 1-based first position and its copies,
// the copies negated when the filter drops the repeat (its unit holds an
// n, or repeats a shorter unit: see scan/filter.h). A record's list of
// them may grow large: see base/large_blocks.h.
struct repeat_hit {
    std::int64_t start;
    std::int64_t times;

    std::int64_t copies() const { return times < 0 ? -times : times; }
    bool dropped() const { return times < 0; }
};
using hit_list = std::vector<repeat_hit, large_block_allocator<repeat_hit>>;

// Which unit sizes a scan looks for, and how many copies each needs: the
// sizes from `size_lo` on, one minimum per size.
struct scan_plan {
    std::int64_t size_lo = 1;
    std::vector<std::int64_t> min_copies;  // [size - size_lo], each at least 1

    std::size_t sizes() const { return min_copies.size(); }
    std::int64_t size_at(std::size_t slot) const {
        return size_lo + static_cast<std::int64_t>(slot);
    }
    std::int64_t min_at(std::size_t slot) const { return min_copies[slot]; }
    // The plan for the size of one slot alone.
    scan_plan only(std::size_t slot) const { return {size_at(slot), {min_at(slot)}}; }
    // Whether a record may be scanned in ranges. With one copy required,
    // where a repeat begins depends on the repeats before it, so such a
    // size is scanned over the whole record at once.
    bool splits() const;
};

// Bases from index `from` up to, not including, `to`.
struct base_range {
    std::int64_t from, to;
};

// Finds, for every size of `plan`, the perfect repeats in the `bases`
// bases at `dna` whose first base lies in `range`: `hits[slot]` receives
// them in rising order of start, each the filter drops marked so while
// its bases are still in the cache. A repeat starts where the scan stands,
// takes every further copy that matches, and the scan resumes one base
// past the first base of its last copy. Splitting a record into ranges and
// joining the lists in range order gives the lists of the whole record;
// a plan that does not split needs the whole record as its range.
// Requires zero bytes after the last base (see sequence_buffer).
void find_repeats(std::vector<hit_list>& hits, const char* dna, std::int64_t bases,
                  const scan_plan& plan, base_range range);

// The scan of one plan over many whole records, set up once for them all:
// scan() finds what find_repeats finds with the whole record as its range.
// The plan must outlive the scanner.
class plan_scanner {
public:
    explicit plan_scanner(const scan_plan& plan);
    ~plan_scanner();
    plan_scanner(const plan_scanner&) = delete;
    plan_scanner& operator=(const plan_scanner&) = delete;

    void scan(std::vector<hit_list>& hits, const char* dna, std::int64_t bases);

private:
    const scan_plan& plan_;
    std::unique_ptr<scan_kernels::record_scan> scan_;  // the kernels chosen when made
};

// The repeats of one unit size with one copy required (the scan that does
// not split), resumed at index `from`: appends at most `max_hits` of them,
// none that begins at index `until` or after, to `out` and returns the
// index to resume at, `bases` once the record is done. Resuming from 0
// until then gives find_repeats's list, a piece at a time.
std::int64_t find_single_copies(hit_list& out, const char* dna, std::int64_t bases,
                                std::int64_t size, std::int64_t from, std::size_t max_hits,
                                std::int64_t until = std::numeric_limits<std::int64_t>::max());

namespace scanner_testing {
// Lets the scan take the vector kernels where the processor has them
// (true, the default), or keeps it to the plain kernel, for tests and the
// benchmark to compare the two. A plan_scanner keeps the kernels it was
// made with.
void allow_vector_kernels(bool allow);
// The name of the kernels a scan takes now: "avx2" or "plain".
const char* kernels_in_use();
}  // namespace scanner_testing

}  // namespace tandoscan
