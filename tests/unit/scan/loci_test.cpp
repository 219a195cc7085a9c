#include "scan/loci.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "repeat_support.h"

namespace tandoscan {
namespace {

using testing_support::rec;

// The bases with the zero bytes a record's buffer has after its last.
std::string buffer_of(const std::string& bases) { return bases + std::string(32, '\0'); }

TEST(Loci, PartialCopiesWidenARepeatOnEitherSide) {
    struct row {
        const char* bases;
        repeat_record repeat;
        std::int64_t from, to;
    };
    const row rows[] = {
        {"acacaca", rec(1, 2, 3), 0, 7},              // ac x3 and an a
        {"gacacacg", rec(2, 2, 3), 1, 7},             // nothing after: g is no a
        {"acgacgacgac", rec(1, 3, 3), 0, 11},         // two bases of acg after
        {"cgacgacgacg", rec(3, 3, 3), 0, 11},         // two before (found late), two after
        {"tttacgtacgtacgtacg", rec(4, 4, 3), 2, 18},  // one base on the left, three on the right
        {"aaaaa", rec(1, 1, 5), 0, 5},                // a unit of one base has no partial copy
        {"acacacac", rec(1, 2, 4), 0, 8},             // the record's end stops it
        {"xacgacgacgacgx", rec(2, 3, 4), 1, 13},      // whole copies only
    };
    for (const row& r : rows) {
        const std::string b = buffer_of(r.bases);
        const locus_member m =
            widen(r.repeat, b.data(), static_cast<std::int64_t>(std::strlen(r.bases)));
        EXPECT_EQ(std::tie(m.from, m.to), std::tie(r.from, r.to)) << r.bases;
    }
}

locus_member member(std::int64_t from, std::int64_t to, std::int64_t length = 1) {
    const repeat_record r = rec(from + 1, length, (to - from) / length);
    return {r, from, to};
}

// Loci as their members' first bases, one list a locus.
std::vector<std::vector<std::int64_t>> shape(const locus_table& t) {
    std::vector<std::vector<std::int64_t>> out;
    for (const locus& l : t.loci) {
        out.emplace_back();
        for (const locus_member& m : t.members_of(l)) out.back().push_back(m.from);
    }
    return out;
}

TEST(Loci, JoinsWhatOverlapsOrLiesWithinTheGap) {
    const std::vector<locus_member> members = {member(0, 10),  member(10, 20), member(25, 30),
                                               member(28, 40), member(51, 60), member(52, 55)};
    using loci = std::vector<std::vector<std::int64_t>>;
    struct row {
        std::int64_t gap;
        loci want;
    };
    const row rows[] = {
        // touching (no base between) joins at a gap of 0; 5 bases apart do not
        {0, {{0, 10}, {25, 28}, {51, 52}}},
        {4, {{0, 10}, {25, 28}, {51, 52}}},
        {5, {{0, 10, 25, 28}, {51, 52}}},
        // the furthest end counts (40, not 30): 51 is 11 past it
        {11, {{0, 10, 25, 28, 51, 52}}},
    };
    for (const row& r : rows) {
        locus_table t;
        join_loci(members, r.gap, NO_REACH, t);
        EXPECT_EQ(shape(t), r.want) << "gap " << r.gap;
    }
    locus_table t;
    join_loci(members, 5, NO_REACH, t);
    EXPECT_EQ(t.loci[0].to, 40);  // the span ends at the furthest member end
    EXPECT_EQ(t.loci[1].to, 60);
}

TEST(Loci, MembersOfTheLocusOpenBeforeAreNotTaken) {
    const std::vector<locus_member> members = {member(3, 8), member(9, 12), member(30, 35)};
    locus_table t;
    // A locus before reaches to 9: the first two members are its.
    const std::int64_t reach = join_loci(members, 0, 9, t);
    EXPECT_EQ(shape(t), (std::vector<std::vector<std::int64_t>>{{30}}));
    EXPECT_EQ(reach, 35);
    // The next part's members join the last locus while they begin within its reach.
    std::int64_t r = reach;
    EXPECT_TRUE(join_last(t, member(34, 50), 0, r));
    EXPECT_EQ(r, 50);
    EXPECT_FALSE(join_last(t, member(51, 52), 0, r));
    EXPECT_EQ(t.loci.back().to, 50);
    EXPECT_EQ(t.loci.back().count, 2u);
}

// Against a plain rule: two members are in one locus when a chain of
// members, each within the gap of the next, links them; every member is in
// exactly one locus, and the loci lie more than the gap apart. And a table
// cut anywhere into parts, each joined with the reach of the parts before
// and its last locus carried on into the parts after, gives the same loci.
TEST(Loci, RandomMembersAgreeWithTransitiveJoining) {
    std::mt19937_64 rng(5);
    for (int round = 0; round < 300; ++round) {
        std::vector<locus_member> members;
        std::int64_t at = 0;
        const int n = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) {
            at += static_cast<std::int64_t>(rng() % 12);
            const std::int64_t length = 1 + static_cast<std::int64_t>(rng() % 30);
            members.push_back({rec(at + 1, 1, length), at, at + length});
        }
        std::sort(members.begin(), members.end(), [](const locus_member& a, const locus_member& b) {
            return std::tuple(a.repeat.start, a.repeat.stop) <
                   std::tuple(b.repeat.start, b.repeat.stop);
        });
        const std::int64_t gap = static_cast<std::int64_t>(rng() % 6);
        // Plain union of every pair within the gap.
        std::vector<std::size_t> parent(members.size());
        std::iota(parent.begin(), parent.end(), 0);
        const auto find = [&](std::size_t x) {
            while (parent[x] != x) x = parent[x] = parent[parent[x]];
            return x;
        };
        for (std::size_t i = 0; i < members.size(); ++i)
            for (std::size_t j = 0; j < members.size(); ++j) {
                const locus_member &a = members[i], &b = members[j];
                const bool near = b.from <= a.to + gap && a.from <= b.to + gap;
                if (near) parent[find(i)] = find(j);
            }
        locus_table whole;
        join_loci(members, gap, NO_REACH, whole);
        std::size_t seen = 0;
        for (const locus& l : whole.loci) {
            ASSERT_EQ(l.first, seen);
            for (std::size_t k = l.first; k < l.first + l.count; ++k)
                EXPECT_EQ(find(k), find(l.first)) << "round " << round;
            seen += l.count;
        }
        EXPECT_EQ(seen, members.size());
        for (std::size_t i = 1; i < whole.loci.size(); ++i) {
            EXPECT_NE(find(whole.loci[i].first), find(whole.loci[i - 1].first))
                << "round " << round;
            EXPECT_GT(whole.loci[i].from, whole.loci[i - 1].to + gap) << "round " << round;
        }
        // Cut into parts.
        std::vector<std::size_t> cuts = {0};
        for (std::size_t i = 1; i < members.size(); ++i)
            if (rng() % 4 == 0) cuts.push_back(i);
        cuts.push_back(members.size());
        locus_table joined;
        for (std::size_t p = 0; p + 1 < cuts.size(); ++p) {
            std::int64_t reach = NO_REACH;
            for (std::size_t i = 0; i < cuts[p]; ++i)
                reach = std::max(reach, reach_of(members[i], gap));
            locus_table t;
            reach = join_loci(std::span(members).subspan(cuts[p], cuts[p + 1] - cuts[p]), gap,
                              reach, t);
            for (std::size_t i = cuts[p + 1]; !t.loci.empty() && i < members.size(); ++i)
                if (!join_last(t, members[i], gap, reach)) break;
            for (const locus& l : t.loci) {
                joined.loci.push_back({l.from, l.to, joined.members.size(), l.count});
                for (const locus_member& m : t.members_of(l)) joined.members.push_back(m);
            }
        }
        EXPECT_EQ(shape(joined), shape(whole)) << "round " << round;
    }
}

}  // namespace
}  // namespace tandoscan
