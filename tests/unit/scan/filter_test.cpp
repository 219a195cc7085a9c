#include "scan/filter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "input/sequence.h"
#include "scan_support.h"

namespace tandoscan {
namespace {

using testing_support::assign_bases;
using testing_support::is_periodic;

// The rule as written: for each divisor d of the length below the length,
// the unit is d characters repeated when every d-chunk equals the first.
bool periodic_by_divisors(const std::string& unit) {
    const std::size_t n = unit.size();
    for (std::size_t d = 1; d <= n / 2; ++d) {
        if (n % d != 0) continue;
        bool all = true;
        for (std::size_t off = d; off < n && all; off += d)
            all = unit.compare(off, d, unit, 0, d) == 0;
        if (all) return true;
    }
    return false;
}

TEST(Filter, PeriodicityAgreesWithTheRule) {
    const std::vector<std::pair<std::string, bool>> fixed = {
        {"a", false},        {"aa", true},          {"ac", false},          {"aca", false},
        {"acac", true},      {"acgacg", true},      {"aacaac", true},       {"aacaaa", false},
        {"acgacgac", false}, {"acaac", false},      {"acacac", true},       {"acgtacgtacgt", true},
        {"aabaabaab", true}, {"aabaabaaba", false}, {"abababababab", true},
    };
    for (const auto& [unit, want] : fixed) {
        EXPECT_EQ(periodic_by_divisors(unit), want) << unit;
        EXPECT_EQ(is_periodic(unit.data(), static_cast<std::int64_t>(unit.size())), want) << unit;
    }
    std::mt19937 rng(12345);
    for (int i = 0; i < 20000; ++i) {
        const std::size_t n = 1 + rng() % 48;
        const auto letters = static_cast<unsigned>(1 + rng() % 3);
        std::string unit;
        // Often build from a repeated piece, so both outcomes are common.
        if (rng() % 2 == 0) {
            const std::size_t piece = 1 + rng() % n;
            std::string p;
            for (std::size_t k = 0; k < piece; ++k) p.push_back("acg"[rng() % letters]);
            while (unit.size() < n) unit += p;
            unit.resize(n);
            if (rng() % 4 == 0) unit[rng() % n] = 't';
        } else {
            for (std::size_t k = 0; k < n; ++k) unit.push_back("acg"[rng() % letters]);
        }
        ASSERT_EQ(is_periodic(unit.data(), static_cast<std::int64_t>(n)),
                  periodic_by_divisors(unit))
            << unit;
    }
}

// The filter on a record's bases drops exactly the units that hold an n or
// repeat a shorter piece: every unit length up to 24 at every position of
// a short record, its last units ending on its last base.
TEST(Filter, DropsTheUnitsTheRuleDrops) {
    std::mt19937 rng(777);
    for (int round = 0; round < 40; ++round) {
        std::string bases;
        const std::size_t n = 1 + rng() % 60;
        const unsigned letters = 1 + rng() % 2;
        for (std::size_t i = 0; i < n; ++i)
            bases.push_back(rng() % 23 == 0 ? 'n' : "ac"[rng() % letters]);
        sequence_buffer seq;
        assign_bases(seq, bases);
        for (std::int64_t length = 1; length <= 24; ++length) {
            repeat_table table;
            for (std::int64_t start = 1; start + length - 1 <= static_cast<std::int64_t>(n);
                 ++start)
                table.push_back({start, length, 1, start + length, start});
            const std::int64_t kept = filter_repeats(table, seq.data());
            std::int64_t want_kept = 0;
            for (const repeat_record& r : table) {
                const std::string unit = bases.substr(static_cast<std::size_t>(r.start - 1),
                                                      static_cast<std::size_t>(length));
                const bool drop = unit.find('n') != std::string::npos || periodic_by_divisors(unit);
                want_kept += drop ? 0 : 1;
                ASSERT_EQ(r.id < 0, drop) << unit;
            }
            EXPECT_EQ(kept, want_kept);
        }
    }
}

}  // namespace
}  // namespace tandoscan
