// The BED track for genome browsers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pass_output.h"
#include "repeat_table.h"

namespace tandoscan {

// The browser and track lines written at the top of the file with -header.
void append_ucsc_header(std::string& out, std::string_view label, std::int64_t offset);

// Appends one BED line per kept repeat to `out.bed`, shifted by `offset`,
// and the writer's progress lines to `out.log`.
void print_ucsc_file(const repeat_table& table, const char* dna, std::string_view label,
                     std::int64_t offset, pass_output& out);

// The steps of print_ucsc_file: the lines (returning how many were
// written) and the two progress lines.
std::int64_t append_bed_lines(const repeat_table& table, const char* dna, std::string_view label,
                              std::int64_t offset, pass_output& out);
void append_ucsc_progress(std::string& log, std::int64_t written);

}  // namespace tandoscan
