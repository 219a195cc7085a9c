/*
 * Runs the scanner over short sequences, one unit size and minimum at a time, and compares the
 * whole repeat table with rows written by hand.
 */
#include "scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "sequence.h"

namespace tandoscan {
namespace {

using row = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t>;

// The table is new on each call, so the ids expected start at 0 in every case.
std::vector<row> scan(const std::string& bases, std::int64_t size, std::int64_t min) {
    sequence_buffer seq;
    seq.assign(bases);
    repeat_table table;
    find_repeats(table, seq.data(), seq.size(), size, min);
    std::vector<row> rows;
    for (const repeat_record& r : table) rows.emplace_back(r.start, r.length, r.times, r.stop, r.id);
    return rows;
}

// Starts count from 1 and stop is one past the last whole copy: start 6, size 2, 3 copies give 6 +
// 2 * 3 = 12.
struct scan_case {
    std::string bases;
    std::int64_t size, min;
    std::vector<row> expected;
};

TEST(Scanner, TableOfCases) {
    // Neighbouring repeats may share bases: in acacacgcgcg the c at 6 ends the first and begins
    // the second.
    const std::vector<scan_case> cases = {
        {"aaaaaaaaa", 1, 3, {{1, 1, 9, 10, 0}}},
        {"aaaaaaaaa", 2, 3, {{1, 2, 4, 9, 0}}},
        {"aaaaaaaaa", 3, 3, {{1, 3, 3, 10, 0}}},
        {"acacacac", 2, 3, {{1, 2, 4, 9, 0}}},
        {"acacac", 2, 3, {{1, 2, 3, 7, 0}}},
        {"acacaca", 2, 3, {{1, 2, 3, 7, 0}}},
        {"acaca", 2, 3, {}},
        {"acgcac", 2, 3, {}},
        {"gacacac", 2, 2, {{2, 2, 3, 8, 0}}},
        {"acacacgcgcg", 2, 3, {{1, 2, 3, 7, 0}, {6, 2, 3, 12, 1}}},
        {"atatatgtgtgtg", 2, 3, {{1, 2, 3, 7, 0}, {6, 2, 4, 14, 1}}},
        {"acgt", 2, 1, {{1, 2, 1, 3, 0}, {2, 2, 1, 4, 1}, {3, 2, 1, 5, 2}}},
        {"acacgt", 2, 1, {{1, 2, 2, 5, 0}, {4, 2, 1, 6, 1}, {5, 2, 1, 7, 2}}},
        {"nnnnnn", 1, 3, {{1, 1, 6, 7, 0}}},
    };
    // EXPECT, not ASSERT, lets the later cases run after a mismatch.
    for (const scan_case& c : cases)
        EXPECT_EQ(scan(c.bases, c.size, c.min), c.expected)
            << c.bases << " size " << c.size << " min " << c.min;
}

}  // namespace
}  // namespace tandoscan
