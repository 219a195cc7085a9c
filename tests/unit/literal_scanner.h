// A plain, position-by-position form of the repeat scan, kept as the
// reference that the fast scanner is compared with (tests, benchmarks).
// It follows the rules step by step and makes no attempt at speed:
//   - a position p is tested only while all min copies fit in the bases;
//   - the farthest required copy (min - 1) is compared with copy 0 first,
//     then copies min - 2 down to 1;
//   - after a passed test further copies are counted upward until one does
//     not match; the zero bytes after the last base end that count;
//   - after a stored repeat of n copies the scan resumes at
//     p + (n - 1) * size + 1, after a failed test at p + 1.
#pragma once

#include <cstdint>
#include <vector>

#include "scan/repeat_table.h"

namespace tandoscan::testing_ref {

// Appends the repeats of one unit size with at least `min_num_reps`
// copies, numbered from the table's current size.
inline void find_repeats(repeat_table& table, const char* dna, std::int64_t bases,
                         std::int64_t repeat_size, std::int64_t min_num_reps) {
    if (repeat_size * min_num_reps - 1 >= bases) return;
    // The bases, then zero bytes: enough for any copy that begins at or
    // before the end to be compared in full.
    std::vector<char> buf(static_cast<std::size_t>(bases + repeat_size + 1), '\0');
    for (std::int64_t i = 0; i < bases; ++i) buf[static_cast<std::size_t>(i)] = dna[i];

    auto copy_matches = [&](std::int64_t p, std::int64_t k) {
        for (std::int64_t j = 0; j < repeat_size; ++j)
            if (buf[static_cast<std::size_t>(p + j)] !=
                buf[static_cast<std::size_t>(p + k * repeat_size + j)])
                return false;
        return true;
    };

    std::int64_t p = 0;
    for (;;) {
        bool passed = copy_matches(p, min_num_reps - 1);
        for (std::int64_t k = min_num_reps - 2; passed && k >= 1; --k) passed = copy_matches(p, k);
        if (passed) {
            std::int64_t n = min_num_reps;
            while (copy_matches(p, n)) ++n;
            const std::int64_t start = p + 1;
            table.push_back({start, repeat_size, n, start + repeat_size * n,
                             static_cast<std::int64_t>(table.size())});
            p += (n - 1) * repeat_size + 1;
        } else {
            p += 1;
        }
        if (!(p + min_num_reps * repeat_size - 1 < bases)) return;
    }
}

}  // namespace tandoscan::testing_ref
