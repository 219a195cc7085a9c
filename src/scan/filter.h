// Drops the repeats nobody wants: those whose unit holds an n, and those
// whose unit is itself a shorter unit repeated.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "scan/repeat_table.h"
#include "scan/scanner.h"

namespace tandoscan {

// The test of one unit size: whether a repeat of that size starting at
// `start` (1-based) in a record's bases is kept.
class unit_filter {
public:
    explicit unit_filter(std::int64_t length);
    bool keeps(const char* dna, std::int64_t start) const;

private:
    std::int64_t length_;
    std::int64_t divisors_[16];
    int n_ = 0;
};

// Marks every hit of `hits` (repeats of unit size `size` in the bases at
// `dna`) that the filter drops.
void mark_dropped(std::span<repeat_hit> hits, std::int64_t size, const char* dna);

// The pass's progress lines: `count` repeats found, `kept` of them kept.
void append_filter_progress(std::string& log, std::int64_t count, std::int64_t kept);

}  // namespace tandoscan
