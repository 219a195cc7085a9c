// Numbers the repeats of a pass, drops the unwanted ones and reports the
// others.
#pragma once

#include <string_view>

#include "pass_output.h"
#include "repeat_table.h"

namespace tandoscan {

// `table` holds the pass's repeats in rising order of start. Each gets its
// rank as id; a repeat whose unit holds an n, or whose unit is a shorter
// unit repeated, gets id -1. Appends the progress lines to `out.log` and
// one report line per kept repeat to `out.report`.
void process_repeats(repeat_table& table, const char* dna, std::string_view name,
                     pass_output& out);

// True when the `length` bases at `unit` are some shorter piece repeated.
bool is_periodic(const char* unit, std::int64_t length);

}  // namespace tandoscan
