// One pass: the repeats of one unit size in one record, turned into the
// report and file lines, a batch at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "options.h"
#include "pass_output.h"
#include "scanner.h"
#include "sequence.h"

namespace tandoscan {

// Repeats formatted per part: bounds what a pass holds in memory.
inline constexpr std::size_t PASS_BATCH = std::size_t{1} << 13;

// Numbers, filters and formats the hits of `size` found in `record` (the
// lists, one per range of the record, in range order). `emit` receives the
// pass's parts in order; the last part carries the pass's progress lines.
// A pass without hits emits nothing.
void build_pass(const sequence_record& record, std::int64_t size,
                const std::vector<const hit_list*>& lists, const run_options& options,
                const std::function<void(pass_output&&)>& emit);

}  // namespace tandoscan
