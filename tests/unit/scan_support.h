// Test helpers around the scanner: one unit size's repeats as records.
#pragma once

#include <cstdint>
#include <vector>

#include "scan/repeat_table.h"
#include "scan/scanner.h"

namespace tandoscan::testing_support {

// Appends the repeats of one unit size with at least `min` copies over the
// whole record, numbered from the table's current size, as the plain
// reference scan does.
inline void scan_one(repeat_table& table, const char* dna, std::int64_t bases,
                     std::int64_t size, std::int64_t min) {
    std::vector<hit_list> hits;
    find_repeats(hits, dna, bases, scan_plan::uniform(size, size, min), {0, bases});
    for (const repeat_hit& h : hits[0])
        table.push_back({h.start, size, h.times, h.start + size * h.times,
                         static_cast<std::int64_t>(table.size())});
}

}  // namespace tandoscan::testing_support
