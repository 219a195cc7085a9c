// Finds the perfect tandem repeats of one unit size in a record.
#pragma once

#include <cstdint>

#include "repeat_table.h"

namespace tandoscan {

// Appends to `table` every perfect repeat of `repeat_size`-base units with
// at least `min_num_reps` copies in the `bases` bases at `dna`, in rising
// order of start, numbered from the table's current size. A repeat starts
// where the scan stands, takes every further copy that matches, and the
// scan resumes one base past the first base of its last copy.
// Requires repeat_size >= 1, min_num_reps >= 1, and zero bytes after the
// last base (see sequence_buffer).
void find_repeats(repeat_table& table, const char* dna, std::int64_t bases,
                  std::int64_t repeat_size, std::int64_t min_num_reps);

}  // namespace tandoscan
