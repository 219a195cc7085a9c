// Drops the repeats nobody wants: those whose unit holds an n, and those
// whose unit is itself a shorter unit repeated.
#pragma once

#include <cstdint>
#include <string>

#include "scan/repeat_table.h"

namespace tandoscan {

// `table` holds repeats of one unit size whose ids hold their ranks. Sets
// id -1 on every repeat to drop and returns how many are kept.
std::int64_t filter_repeats(repeat_table& table, const char* dna);

// The pass's progress lines: `count` repeats found, `kept` of them kept.
void append_filter_progress(std::string& log, std::int64_t count, std::int64_t kept);

}  // namespace tandoscan
