#include "format/motif.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tandoscan {
namespace {

std::string canonical(const std::string& unit) {
    std::string out, scratch;
    canonical_motif(unit, out, scratch);
    return out;
}

// Every rotation of the unit and of its reverse complement, the smallest:
// the rule as stated.
std::string canonical_by_rule(const std::string& unit) {
    std::string rc;
    for (auto it = unit.rbegin(); it != unit.rend(); ++it) rc += complement(*it);
    std::string best;
    for (const std::string& s : {unit, rc})
        for (std::size_t i = 0; i < s.size(); ++i) {
            std::string r = s.substr(i) + s.substr(0, i);
            std::transform(r.begin(), r.end(), r.begin(), [](char c) {
                return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
            });
            if (best.empty() || r < best) best = r;
        }
    return best;
}

TEST(Motif, CanonicalOfTableOfUnits) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ac", "AC"},
        {"ca", "AC"},
        {"gt", "AC"},
        {"tg", "AC"},
        {"a", "A"},
        {"t", "A"},
        {"g", "C"},
        {"cag", "AGC"},
        {"ctg", "AGC"},
        {"gca", "AGC"},
        {"aggt", "ACCT"},
        {"acgt", "ACGT"},
        // IUPAC codes take their complements, u that of a; other letters
        // are their own complement.
        {"ar", "AR"},
        {"yt", "AR"},
        {"kg", "CM"},
        {"bd", "BD"},
        {"hv", "BD"},
        {"ua", "AT"},
        {"ex", "EX"},
        {"xe", "EX"},
        {"ACg", "ACG"},
        {"", ""},
    };
    for (const auto& [unit, want] : cases) {
        EXPECT_EQ(canonical(unit), want) << unit;
        EXPECT_EQ(canonical_by_rule(unit), want) << unit;
    }
}

TEST(Motif, ComplementsPairUp) {
    const std::string letters = "acgtrykmbdhvswn";
    for (char c : letters) {
        EXPECT_EQ(complement(complement(c)), c) << c;
        EXPECT_EQ(complement(static_cast<char>(c - 32)), static_cast<char>(complement(c) - 32))
            << c;
    }
    EXPECT_EQ(complement('u'), 'a');
    EXPECT_EQ(complement('e'), 'e');
    EXPECT_EQ(complement('-'), '-');
}

// The linear-time search agrees with trying every rotation, on units that
// are often nearly periodic (where the search is easy to get wrong).
TEST(Motif, CanonicalAgreesWithTheRule) {
    std::mt19937 rng(4242);
    for (int i = 0; i < 20000; ++i) {
        // (Up to 40 bases: those of up to 32 bases of a, c, g and t are
        // compared as numbers.)
        const std::size_t n = 1 + rng() % (i % 2 == 0 ? 24 : 40);
        const std::string alphabet = i % 5 == 0 ? "acgtnrye" : i % 7 == 0 ? "ACGTacgt" : "acgt";
        const auto letters = static_cast<unsigned>(1 + rng() % alphabet.size());
        std::string unit;
        const std::size_t piece = 1 + rng() % n;
        for (std::size_t k = 0; k < piece; ++k) unit += alphabet[rng() % letters];
        while (unit.size() < n) unit += unit.substr(0, piece);
        unit.resize(n);
        if (rng() % 3 == 0) unit[rng() % n] = alphabet[rng() % letters];
        ASSERT_EQ(canonical(unit), canonical_by_rule(unit)) << unit;
    }
}

}  // namespace
}  // namespace tandoscan
