// The tab-separated feature file for the MORV feature database.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pass_output.h"
#include "repeat_table.h"

namespace tandoscan {

// Appends one nine-column line per kept repeat to `out.feature` and the
// writer's progress lines to `out.log`. Positions are never shifted.
void print_morv_file(const repeat_table& table, const char* dna, std::string_view label,
                     pass_output& out);

// The steps of print_morv_file: the lines (returning how many were
// written) and the two progress lines.
std::int64_t append_feature_lines(const repeat_table& table, const char* dna,
                                  std::string_view label, pass_output& out);
void append_morv_progress(std::string& log, std::int64_t written);

}  // namespace tandoscan
