// The SQL index and its flank FASTA: one entry per kept repeat, holding
// the repeat with up to 500 bases of sequence on either side, and one
// index line pointing at the entry's first base.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pass_output.h"
#include "repeat_table.h"

namespace tandoscan {

inline constexpr std::int64_t FLANK_BASES = 500;
inline constexpr std::int64_t FLANK_LINE = 60;

// Appends the flank entries of the kept repeats to `out.flank` (noting each
// in `out.flank_entries`) and the writer's progress lines to `out.log`.
void print_tnd_sql(const repeat_table& table, const char* dna, std::int64_t bases,
                   std::string_view label, pass_output& out);

// The steps of print_tnd_sql: the entries (returning how many were
// written) and the two progress lines.
std::int64_t append_sql_entries(const repeat_table& table, const char* dna, std::int64_t bases,
                                std::string_view label, pass_output& out);
void append_sql_progress(std::string& log, std::int64_t written);

// Appends the index lines of the entries in `out`, whose flank text begins
// at byte `flank_offset` of the flank file.
void append_index_lines(std::string& index, const pass_output& out, std::string_view label,
                        std::uint64_t flank_offset);

}  // namespace tandoscan
