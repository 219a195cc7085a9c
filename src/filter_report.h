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

// The steps of process_repeats, for callers that take a pass in batches.
// filter_repeats sets id -1 on every repeat to drop (ids already hold the
// ranks) and returns how many are kept.
std::int64_t filter_repeats(repeat_table& table, const char* dna);
void append_report_lines(std::string& out, const repeat_table& table, const char* dna,
                         std::string_view name);
void append_filter_progress(std::string& log, std::int64_t count, std::int64_t kept);

// True when the `length` bases at `unit` are some shorter piece repeated.
bool is_periodic(const char* unit, std::int64_t length);

}  // namespace tandoscan
