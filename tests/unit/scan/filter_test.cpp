#include "scan/filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "input/sequence.h"
#include "scan/scanner.h"
#include "scan_support.h"

namespace tandoscan {
namespace {

using testing_support::assign_bases;
using testing_support::filter_repeats;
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

// Every hit a scan hands back is marked as the filter would drop it, its
// copies kept beside the mark: over a record at once, in ranges, set up
// once for a plan, and one copy at a time in pieces.
TEST(Filter, TheScanMarksWhatTheFilterDrops) {
    std::mt19937 rng(4242);
    int dropped = 0, kept = 0;
    for (int round = 0; round < 60; ++round) {
        std::string bases;
        const std::size_t n = 1 + rng() % 3000;
        const auto letters = 1 + rng() % 3;
        for (std::size_t i = 0; i < n; ++i)
            bases.push_back(rng() % 97 == 0 ? 'n' : "acg"[rng() % letters]);
        sequence_buffer seq;
        assign_bases(seq, bases);
        const auto bases_n = static_cast<std::int64_t>(n);
        scan_plan plan = testing_support::uniform_plan(1, 1 + round % 12, 2 + round % 3);
        if (round % 5 == 0) plan.min_copies[0] = 1;
        std::vector<std::vector<hit_list>> scans(3);
        find_repeats(scans[0], seq.data(), bases_n, plan, {0, bases_n});
        if (plan.splits())
            for (std::int64_t from = 0; from < bases_n; from += 257)
                find_repeats(scans[1], seq.data(), bases_n, plan,
                             {from, std::min(bases_n, from + 257)});
        else
            scans[1] = scans[0];
        plan_scanner scanner(plan);
        scanner.scan(scans[2], seq.data(), bases_n);
        if (plan.min_at(0) == 1) {
            scans.emplace_back(1);
            for (std::int64_t at = 0; at < bases_n;)
                at = find_single_copies(scans.back()[0], seq.data(), bases_n, plan.size_lo, at, 5);
        }
        for (std::size_t s = 0; s < scans.size(); ++s)
            for (std::size_t slot = 0; slot < scans[s].size(); ++slot) {
                const std::int64_t size = plan.size_at(slot);
                ASSERT_EQ(scans[s][slot].size(), scans[0][slot].size()) << s;
                for (std::size_t i = 0; i < scans[s][slot].size(); ++i) {
                    const repeat_hit& h = scans[s][slot][i];
                    const std::string unit = bases.substr(static_cast<std::size_t>(h.start - 1),
                                                          static_cast<std::size_t>(size));
                    const bool drop =
                        unit.find('n') != std::string::npos || periodic_by_divisors(unit);
                    ASSERT_EQ(h.dropped(), drop) << "scan " << s << " unit " << unit;
                    ASSERT_EQ(h.copies(), scans[0][slot][i].copies());
                    ASSERT_GE(h.copies(), plan.min_at(slot));
                    (drop ? dropped : kept) += s == 0;
                }
            }
    }
    EXPECT_GT(dropped, 1000);
    EXPECT_GT(kept, 1000);
}

}  // namespace
}  // namespace tandoscan
