// Finds the perfect tandem repeats of one unit size, or of a range of
// sizes, in a record.
#pragma once

#include <cstdint>
#include <vector>

#include "repeat_table.h"

namespace tandoscan {

// A repeat found by the scan: its 1-based first position and its copies.
struct repeat_hit {
    std::int64_t start;
    std::int64_t times;
};
using hit_list = std::vector<repeat_hit>;

// Appends to `table` every perfect repeat of `repeat_size`-base units with
// at least `min_num_reps` copies in the `bases` bases at `dna`, in rising
// order of start, numbered from the table's current size. A repeat starts
// where the scan stands, takes every further copy that matches, and the
// scan resumes one base past the first base of its last copy.
// Requires repeat_size >= 1, min_num_reps >= 1, and zero bytes after the
// last base (see sequence_buffer).
void find_repeats(repeat_table& table, const char* dna, std::int64_t bases,
                  std::int64_t repeat_size, std::int64_t min_num_reps);

// The same repeats for every size from `size_lo` to `size_hi`, restricted
// to those whose first base lies at a 0-based index in [from, to):
// `hits[size - size_lo]` receives them in rising order of start. Splitting
// a record into ranges and joining the lists in range order gives the
// lists of the whole record. With min_num_reps == 1 the range must be the
// whole record.
void scan_sizes(std::vector<hit_list>& hits, const char* dna, std::int64_t bases,
                std::int64_t size_lo, std::int64_t size_hi, std::int64_t min_num_reps,
                std::int64_t from, std::int64_t to);

}  // namespace tandoscan
