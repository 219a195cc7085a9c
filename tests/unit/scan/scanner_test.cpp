#include "scan/scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/cpu_features.h"
#include "literal_scanner.h"
#include "scan_support.h"
#include "input/sequence.h"

namespace tandoscan {

namespace {

using testing_support::assign_bases;
using testing_support::scan_one;
using testing_support::uniform_plan;

// Runs `check` once with the vector kernels (where the processor has them)
// and once with the plain kernel, stopping at the first fatal failure.
template <typename Check>
void with_each_kernel(Check check) {
    struct restore {
        ~restore() { scanner_testing::allow_vector_kernels(true); }
    } guard;
    for (bool vector : {true, false}) {
        SCOPED_TRACE(vector && have_avx2() ? "vector kernels" : "plain kernel");
        scanner_testing::allow_vector_kernels(vector);
        check();
        if (::testing::Test::HasFatalFailure()) return;
    }
}

using row = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t>;

std::vector<row> scan(const std::string& bases, std::int64_t size, std::int64_t min) {
    sequence_buffer seq;
    assign_bases(seq, bases);
    repeat_table table;
    scan_one(table, seq.data(), seq.size(), size, min);
    std::vector<row> rows;
    for (const repeat_record& r : table)
        rows.emplace_back(r.start, r.length, r.times, r.stop, r.id);
    return rows;
}

struct scan_case {
    std::string bases;
    std::int64_t size, min;
    std::vector<row> expected;
};

TEST(Scanner, TableOfCases) {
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
    for (const scan_case& c : cases)
        EXPECT_EQ(scan(c.bases, c.size, c.min), c.expected)
            << c.bases << " size " << c.size << " min " << c.min;
}

// Sequences rich in repeats: random stretches, planted tandem repeats
// (sometimes with a broken or partial last copy) and long runs of one base.
std::string repeat_rich(std::mt19937_64& rng, std::size_t length) {
    const std::string all = "acgtn";
    std::string alphabet = all.substr(0, 1 + rng() % 4);
    if (rng() % 3 == 0) alphabet += 'n';
    auto letter = [&] { return alphabet[rng() % alphabet.size()]; };
    std::string s;
    while (s.size() < length) {
        switch (rng() % 4) {
            case 0:
                for (std::size_t k = 1 + rng() % 20; k > 0; --k) s += letter();
                break;
            case 1: s.append(5 + rng() % 300, letter()); break;
            default: {
                std::size_t unit_len = 1 + rng() % (rng() % 5 == 0 ? 120 : 20);
                std::string unit;
                for (std::size_t k = 0; k < unit_len; ++k) unit += letter();
                std::size_t copies = 1 + rng() % 12;
                std::string run;
                for (std::size_t k = 0; k < copies; ++k) run += unit;
                run += unit.substr(0, rng() % unit_len);
                if (rng() % 4 == 0) run[rng() % run.size()] = letter();
                s += run;
            }
        }
    }
    s.resize(length);
    return s;
}

std::vector<row> rows_of(const repeat_table& table) {
    std::vector<row> rows;
    for (const repeat_record& r : table)
        rows.emplace_back(r.start, r.length, r.times, r.stop, r.id);
    return rows;
}

TEST(Scanner, AgreesWithTheLiteralScan) {
    with_each_kernel([] {
        int compared = 0, found = 0;
        for (std::uint64_t seed = 1; seed <= 1500; ++seed) {
            std::mt19937_64 rng(seed);
            const std::size_t length = seed % 50 == 0 ? seed % 7 : rng() % 2001;
            sequence_buffer seq;
            assign_bases(seq, repeat_rich(rng, length));
            for (int pass = 0; pass < 6; ++pass) {
                const std::int64_t size = pass < 4 ? 1 + static_cast<std::int64_t>(rng() % 20)
                                                   : 21 + static_cast<std::int64_t>(rng() % 280);
                const std::int64_t min = 1 + static_cast<std::int64_t>(rng() % 6);
                // Some tables already hold records: numbering goes on from there.
                repeat_table fast, literal;
                if (pass == 5) {
                    fast.push_back({7, 7, 7, 7, 7});
                    literal = fast;
                }
                scan_one(fast, seq.data(), seq.size(), size, min);
                testing_ref::find_repeats(literal, seq.data(), seq.size(), size, min);
                ASSERT_EQ(rows_of(fast), rows_of(literal))
                    << "seed " << seed << " size " << size << " min " << min << " bases "
                    << std::string(seq.data(), static_cast<std::size_t>(seq.size()));
                ++compared;
                found += static_cast<int>(literal.size());
            }
        }
        EXPECT_GT(found, 10 * compared);  // the sequences do hold repeats
    });
}

// Long runs that begin anywhere, also at the very first base and on the
// word boundaries that the vector scan works in, broken by rare changes.
// The rows the fast scan and the literal scan find for one size.
std::pair<std::vector<row>, std::vector<row>> both_scans(const sequence_buffer& seq,
                                                         std::int64_t size, std::int64_t min) {
    repeat_table fast, literal;
    scan_one(fast, seq.data(), seq.size(), size, min);
    testing_ref::find_repeats(literal, seq.data(), seq.size(), size, min);
    return {rows_of(fast), rows_of(literal)};
}

TEST(Scanner, LongRunsAgreeWithTheLiteralScan) {
    with_each_kernel([] {
        std::mt19937_64 rng(20261222);
        for (int round = 0; round < 400; ++round) {
            std::string bases(64 * (1 + rng() % 8) + rng() % 3, "acgt"[rng() % 4]);
            for (int change = static_cast<int>(rng() % 4); change > 0; --change)
                bases[rng() % bases.size()] = "acgtn"[rng() % 5];
            sequence_buffer seq;
            assign_bases(seq, bases);
            for (std::int64_t size = 1; size <= 12; ++size) {
                const std::int64_t min = 1 + static_cast<std::int64_t>(rng() % 6);
                const auto [fast, literal] = both_scans(seq, size, min);
                ASSERT_EQ(fast, literal) << "size " << size << " min " << min << " bases " << bases;
            }
        }
    });
}

// Records longer than the blocks that the scan takes its sizes through.
TEST(Scanner, LongRecordsAgreeWithTheLiteralScan) {
    with_each_kernel([] {
        for (std::uint64_t seed = 1; seed <= 4; ++seed) {
            std::mt19937_64 rng(seed * 104729);
            sequence_buffer seq;
            assign_bases(seq, repeat_rich(rng, 150000 + rng() % 1000));
            for (std::int64_t size : {1, 2, 3, 7, 64, 65, 200}) {
                const std::int64_t min = 1 + static_cast<std::int64_t>(rng() % 6);
                const auto [fast, literal] = both_scans(seq, size, min);
                ASSERT_EQ(fast, literal) << "seed " << seed << " size " << size << " min " << min;
            }
        }
    });
}

// A record cut into ranges, the lists joined in range order, gives the
// repeats of the whole record, for every size of the range.
TEST(Scanner, SizesOverRangesAgreeWithTheLiteralScan) {
    with_each_kernel([] {
        for (std::uint64_t seed = 1; seed <= 800; ++seed) {
            std::mt19937_64 rng(seed * 7919);
            const std::size_t length = rng() % 2001;
            sequence_buffer seq;
            assign_bases(seq, repeat_rich(rng, length));
            const std::int64_t bases = seq.size();
            const std::int64_t lo = 1 + static_cast<std::int64_t>(rng() % 20);
            const std::int64_t hi = lo + static_cast<std::int64_t>(rng() % 6);
            const std::int64_t min = 1 + static_cast<std::int64_t>(rng() % 6);
            std::vector<std::int64_t> cuts{0};
            if (min > 1)
                for (int k = static_cast<int>(rng() % 5); k > 0; --k)
                    cuts.push_back(static_cast<std::int64_t>(rng() % (length + 1)));
            cuts.push_back(bases);
            std::sort(cuts.begin(), cuts.end());
            std::vector<hit_list> joined(static_cast<std::size_t>(hi - lo + 1));
            for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
                std::vector<hit_list> part;
                find_repeats(part, seq.data(), bases, uniform_plan(lo, hi, min),
                             {cuts[c], cuts[c + 1]});
                ASSERT_EQ(part.size(), joined.size());
                for (std::size_t k = 0; k < part.size(); ++k)
                    joined[k].insert(joined[k].end(), part[k].begin(), part[k].end());
            }
            for (std::int64_t size = lo; size <= hi; ++size) {
                repeat_table literal;
                testing_ref::find_repeats(literal, seq.data(), bases, size, min);
                std::vector<std::pair<std::int64_t, std::int64_t>> want, got;
                for (const repeat_record& r : literal) want.emplace_back(r.start, r.times);
                for (const repeat_hit& h : joined[static_cast<std::size_t>(size - lo)])
                    got.emplace_back(h.start, h.copies());
                ASSERT_EQ(got, want) << "seed " << seed << " size " << size << " min " << min;
            }
        }
    });
}

// Records for plans of many sizes: stretches rich in repeats, and long runs
// of n and of one base, any of which may cross the masks and blocks that
// the scan works in.
std::string wide_record(std::mt19937_64& rng, std::size_t length) {
    std::string s;
    while (s.size() < length) {
        switch (rng() % 5) {
            case 0: s.append(64 + rng() % 3000, 'n'); break;
            case 1: s.append(1 + rng() % 700, "acgt"[rng() % 4]); break;
            default: s += repeat_rich(rng, 1 + rng() % 3000);
        }
    }
    s.resize(length);
    return s;
}

// Plans of many sizes, each size with its own minimum, over records cut
// into ranges: the joined lists agree with the literal scan of every size.
// The plans cross the need at which the vector scan changes kernels and
// the widths of its bands, and leave sizes out of a band (a minimum of 1,
// or too many copies for the record); records are shorter than a mask,
// shorter than a block or just longer; cuts fall anywhere, on mask and block
// edges, and on and around the first bases of repeats.
TEST(Scanner, WidePlansOverRangesAgreeWithTheLiteralScan) {
    constexpr std::int64_t BLOCK = 65536;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        std::mt19937_64 rng(seed * 48271);
        const std::uint64_t kind = rng() % 10;
        const std::size_t length = kind < 3   ? rng() % 200
                                   : kind < 9 ? rng() % 4000
                                              : BLOCK - 6000 + rng() % 12000;
        sequence_buffer seq;
        assign_bases(seq, wide_record(rng, length));
        const std::int64_t bases = seq.size();

        scan_plan plan;
        plan.size_lo = 1 + static_cast<std::int64_t>(rng() % 40);
        const bool uniform = rng() % 2 == 0;
        const auto one_min = 2 + static_cast<std::int64_t>(rng() % 5);
        for (std::uint64_t k = 1 + rng() % 100; k > 0; --k)
            plan.min_copies.push_back(uniform           ? one_min
                                      : rng() % 12 == 0 ? 1
                                                        : 2 + static_cast<std::int64_t>(rng() % 5));

        std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> want(plan.sizes());
        std::vector<std::int64_t> starts;
        for (std::size_t slot = 0; slot < plan.sizes(); ++slot) {
            repeat_table literal;
            testing_ref::find_repeats(literal, seq.data(), bases, plan.size_at(slot),
                                      plan.min_at(slot));
            for (const repeat_record& r : literal) {
                want[slot].emplace_back(r.start, r.times);
                starts.push_back(r.start - 1);
            }
        }
        std::vector<std::int64_t> cuts{0, bases};
        if (plan.splits())
            for (int k = static_cast<int>(rng() % 6); k > 0; --k) {
                const auto near = static_cast<std::int64_t>(rng() % 3) - 1;
                std::int64_t at = static_cast<std::int64_t>(rng() % (length + 1));
                switch (rng() % 4) {
                    case 0: at = at / 64 * 64 + near; break;
                    case 1: at = at / BLOCK * BLOCK + near; break;
                    case 2:
                        if (!starts.empty()) at = starts[rng() % starts.size()] + near;
                        break;
                    default:
                        // A range whose last base begins a repeat and that
                        // takes whole masks of 64 positions.
                        if (!starts.empty()) at = starts[rng() % starts.size()] + 1;
                        cuts.push_back(std::max<std::int64_t>(
                            0, at - 64 * (1 + static_cast<std::int64_t>(rng() % 3))));
                }
                cuts.push_back(std::clamp<std::int64_t>(at, 0, bases));
            }
        std::sort(cuts.begin(), cuts.end());

        with_each_kernel([&] {
            std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> got(plan.sizes());
            for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
                std::vector<hit_list> part;
                find_repeats(part, seq.data(), bases, plan, {cuts[c], cuts[c + 1]});
                ASSERT_EQ(part.size(), plan.sizes());
                for (std::size_t slot = 0; slot < part.size(); ++slot)
                    for (const repeat_hit& h : part[slot])
                        got[slot].emplace_back(h.start, h.copies());
            }
            for (std::size_t slot = 0; slot < plan.sizes(); ++slot)
                ASSERT_EQ(got[slot], want[slot])
                    << "seed " << seed << " size " << plan.size_at(slot) << " min "
                    << plan.min_at(slot) << " bases " << bases;
        });
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Repeats that reach the end of the record, in plans where their size is
// the first of a band of 32 or a later one, after prefixes of every
// length: the last positions at which each size may still match.
TEST(Scanner, RepeatsAtTheRecordEndAgreeWithTheLiteralScan) {
    with_each_kernel([] {
        std::mt19937_64 rng(5003);
        for (int round = 0; round < 3000; ++round) {
            const auto size = 1 + static_cast<std::int64_t>(rng() % 60);
            const auto min = 2 + static_cast<std::int64_t>(rng() % 5);
            const auto lane = rng() % 2 == 0 ? 0 : static_cast<std::int64_t>(rng() % 32);
            const std::int64_t lo = std::max<std::int64_t>(1, size - lane);
            std::string bases;
            for (std::uint64_t k = rng() % 300; k > 0; --k) bases += "acgt"[rng() % 4];
            std::string unit;
            for (std::int64_t k = 0; k < size; ++k) unit += "acgt"[rng() % 4];
            for (std::int64_t k = 0; k < min; ++k) bases += unit;
            if (rng() % 2 == 0) bases += unit.substr(0, rng() % static_cast<std::size_t>(size));
            sequence_buffer seq;
            assign_bases(seq, bases);
            std::vector<hit_list> hits;
            find_repeats(hits, seq.data(), seq.size(), uniform_plan(lo, lo + 31, min),
                         {0, seq.size()});
            for (std::int64_t s = lo; s <= lo + 31; ++s) {
                repeat_table literal;
                testing_ref::find_repeats(literal, seq.data(), seq.size(), s, min);
                std::vector<std::pair<std::int64_t, std::int64_t>> want, got;
                for (const repeat_record& r : literal) want.emplace_back(r.start, r.times);
                for (const repeat_hit& h : hits[static_cast<std::size_t>(s - lo)])
                    got.emplace_back(h.start, h.copies());
                ASSERT_EQ(got, want) << "size " << s << " min " << min << " bases " << bases;
            }
        }
    });
}

// Every record length from 0 to past two masks, each scanned whole for
// every size up to its length (and past it) at once, with one minimum for
// all sizes or one of its own for each (one copy among them): runs that
// fill the record, begin at its first base, end on its last, or cross from
// one mask to the next; plans that change from record to record.
TEST(Scanner, ShortRecordsAgreeWithTheLiteralScan) {
    with_each_kernel([] {
        std::mt19937_64 rng(7741);
        int found = 0;
        sequence_buffer bases_before;  // the record scanned before, by the same scanner
        assign_bases(bases_before, "acacacacacgggggggt");
        for (std::size_t length = 0; length <= 140; ++length) {
            for (int round = 0; round < 12; ++round) {
                std::string bases = repeat_rich(rng, length);
                if (round == 0) bases.assign(length, 'a');
                sequence_buffer seq;
                assign_bases(seq, bases);
                const auto hi = 1 + static_cast<std::int64_t>(length) + round % 3;
                scan_plan plan = uniform_plan(1, hi, 2 + static_cast<std::int64_t>(rng() % 6));
                if (round % 2 == 1)
                    for (std::int64_t& min : plan.min_copies)
                        min =
                            round == 1
                                ? 1
                                : 1 + static_cast<std::int64_t>(rng() % (rng() % 4 == 0 ? 140 : 7));
                std::vector<hit_list> hits;
                find_repeats(hits, seq.data(), seq.size(), plan, {0, seq.size()});
                // The scanner set up once for a plan, on a record after another.
                plan_scanner scanner(plan);
                std::vector<hit_list> before, again;
                scanner.scan(before, bases_before.data(), bases_before.size());
                scanner.scan(again, seq.data(), seq.size());
                for (std::int64_t size = 1; size <= hi; ++size) {
                    const std::int64_t min = plan.min_at(static_cast<std::size_t>(size - 1));
                    repeat_table literal;
                    testing_ref::find_repeats(literal, seq.data(), seq.size(), size, min);
                    std::vector<std::pair<std::int64_t, std::int64_t>> want, got;
                    for (const repeat_record& r : literal) want.emplace_back(r.start, r.times);
                    for (const repeat_hit& h : hits[static_cast<std::size_t>(size - 1)])
                        got.emplace_back(h.start, h.copies());
                    ASSERT_EQ(got, want) << "size " << size << " min " << min << " bases " << bases;
                    ASSERT_EQ(again[static_cast<std::size_t>(size - 1)].size(), got.size())
                        << "plan_scanner, size " << size << " min " << min << " bases " << bases;
                    for (std::size_t i = 0; i < got.size(); ++i) {
                        const repeat_hit& h = again[static_cast<std::size_t>(size - 1)][i];
                        ASSERT_EQ(std::make_pair(h.start, h.copies()), got[i]) << "plan_scanner";
                    }
                    found += static_cast<int>(want.size());
                }
            }
        }
        EXPECT_GT(found, 5000);
    });
}

// A plan with its own minimum for each size finds, for each size, exactly
// what a plan of that size and minimum alone finds, over ranges too.
TEST(Scanner, MinimumPerSizeIsEachSizeAlone) {
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        std::mt19937_64 rng(seed * 31337);
        sequence_buffer seq;
        assign_bases(seq, repeat_rich(rng, rng() % 3000));
        const std::int64_t bases = seq.size();
        scan_plan plan{1 + static_cast<std::int64_t>(rng() % 5), {}};
        const bool with_one = seed % 7 == 0;
        for (int k = 1 + static_cast<int>(rng() % 12); k > 0; --k)
            plan.min_copies.push_back(with_one ? 1 + static_cast<std::int64_t>(rng() % 3)
                                               : 2 + static_cast<std::int64_t>(rng() % 9));
        std::vector<std::int64_t> cuts{0};
        if (plan.splits())
            for (int k = static_cast<int>(rng() % 4); k > 0; --k)
                cuts.push_back(
                    static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(bases + 1)));
        cuts.push_back(bases);
        std::sort(cuts.begin(), cuts.end());
        std::vector<hit_list> joined(plan.sizes());
        for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
            std::vector<hit_list> part;
            find_repeats(part, seq.data(), bases, plan, {cuts[c], cuts[c + 1]});
            for (std::size_t k = 0; k < part.size(); ++k)
                joined[k].insert(joined[k].end(), part[k].begin(), part[k].end());
        }
        for (std::size_t slot = 0; slot < plan.sizes(); ++slot) {
            std::vector<hit_list> alone;
            find_repeats(alone, seq.data(), bases, plan.only(slot), {0, bases});
            std::vector<std::pair<std::int64_t, std::int64_t>> want, got;
            for (const repeat_hit& h : alone[0]) want.emplace_back(h.start, h.copies());
            for (const repeat_hit& h : joined[slot]) got.emplace_back(h.start, h.copies());
            ASSERT_EQ(got, want) << "seed " << seed << " size " << plan.size_at(slot) << " min "
                                 << plan.min_at(slot);
        }
    }
}

// The scan takes the AVX2 kernels wherever the processor has them, and the
// plain kernel when the vector kernels are kept out: a scan stuck on the
// plain kernel finds the same and is only slower, and one that kept the
// vector kernels when told not to would leave the plain kernel untested
// by the tests above.
TEST(Scanner, KernelsChosenForTheProcessor) {
    struct restore {
        ~restore() { scanner_testing::allow_vector_kernels(true); }
    } guard;
    const std::string vector = have_avx2() ? "avx2" : "plain";
    for (bool allow : {true, false, true}) {
        scanner_testing::allow_vector_kernels(allow);
        EXPECT_EQ(scanner_testing::kernels_in_use(), allow ? vector : "plain")
            << "allowed " << allow;
    }
}

// The plain scan itself gives the table of cases.
TEST(Scanner, LiteralScanGivesTheTableOfCases) {
    sequence_buffer seq;
    assign_bases(seq, "atatatgtgtgtg");
    repeat_table table;
    testing_ref::find_repeats(table, seq.data(), seq.size(), 2, 3);
    EXPECT_EQ(rows_of(table), (std::vector<row>{{1, 2, 3, 7, 0}, {6, 2, 4, 14, 1}}));
    table.clear();
    assign_bases(seq, "acacgt");
    testing_ref::find_repeats(table, seq.data(), seq.size(), 2, 1);
    EXPECT_EQ(rows_of(table),
              (std::vector<row>{{1, 2, 2, 5, 0}, {4, 2, 1, 6, 1}, {5, 2, 1, 7, 2}}));
}

}  // namespace
}  // namespace tandoscan
