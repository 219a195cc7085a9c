/*
 * Checks the text forms of a repeat: its unit, read one base past the repeat's start, and the key
 * that joins label, start value, unit and copy count. Both tests run tables of hand-worked cases
 * through functions that append to a string, so each call starts from a string that already holds
 * a bracket.
 */
#include "scan/repeat_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/sequence.h"
#include "scan_support.h"

namespace tandoscan {
namespace {

using testing_support::append_repeat_key;
using testing_support::append_unit_text;
using testing_support::assign_bases;

std::string unit_text(const std::string& bases, const repeat_record& r) {
    sequence_buffer seq;
    assign_bases(seq, bases);
    std::string out = "[";
    append_unit_text(out, seq.data(), r);
    return out.substr(1);
}

// Starts count from 1 and stop is one past the last base: rec(2, 2, 2) covers bases 2 to 5 and
// stops at 6.
repeat_record rec(std::int64_t start, std::int64_t length, std::int64_t times) {
    return {start, length, times, start + length * times, 0};
}

struct unit_case {
    const char* what;
    std::string bases;
    repeat_record r;
    std::string want;
};

TEST(RepeatTable, UnitText) {
    // With several copies the rotated unit can be read straight on, but a single copy must wrap to
    // its own first base: "acgt" with rec(1, 2, 1) gives "ca", not "cg".
    const std::vector<unit_case> cases = {
        {"begins one base after the repeat", "acacacac", rec(1, 2, 4), "ca"},
        {"a unit of three inside the sequence", "xacgacgy", rec(2, 3, 2), "cga"},
        {"a repeat ending at the last base", "gacac", rec(2, 2, 2), "ca"},
        {"a run of one base", "ttaaaa", rec(3, 1, 4), "a"},
        {"one copy: rotated within itself", "acgt", rec(1, 2, 1), "ca"},
        {"one copy in the middle", "acgt", rec(2, 2, 1), "gc"},
        {"one copy ending at the last base", "acgt", rec(3, 2, 1), "tg"},
        {"one copy of three at the end", "ttacg", rec(3, 3, 1), "cga"},
        {"one copy of one base", "acgt", rec(4, 1, 1), "t"},
        {"one copy followed by its own start", "acga", rec(1, 3, 1), "cga"},
    };
    for (const unit_case& c : cases) EXPECT_EQ(unit_text(c.bases, c.r), c.want) << c.what;
}

struct key_case {
    std::string label;
    // Printed in the key in place of r.start, so the two may differ.
    std::int64_t start_value;
    std::string bases;
    repeat_record r;
    std::string want;
};

TEST(RepeatTable, RepeatKey) {
    const std::string u16 = "acgtacgtacgtacgg", u17 = "acgtacgtacgtacggt";
    // A unit of 16 bases is still spelled out; from 17 on its length stands in for it.
    const std::vector<key_case> cases = {
        {"7", 1, "acacacac", rec(1, 2, 4), "7_1_ca_4"},
        {"chrX", 101, "acacacac", rec(1, 2, 4), "chrX_101_ca_4"},
        {"", -5, "acacacac", rec(1, 2, 4), "_-5_ca_4"},
        {"7", 1, u16 + u16, rec(1, 16, 2), "7_1_" + u16.substr(1) + u16[0] + "_2"},
        {"7", 1, u17 + u17, rec(1, 17, 2), "7_1_17_2"},
        {"7", 1, std::string(60, 'a'), rec(1, 20, 3), "7_1_20_3"},
        {"7", 3, "acgt", rec(3, 2, 1), "7_3_tg_1"},
    };
    for (const key_case& c : cases) {
        sequence_buffer seq;
        assign_bases(seq, c.bases);
        std::string out = "[";
        append_repeat_key(out, c.label, c.start_value, seq.data(), c.r);
        // Comparing the bracket too proves that earlier text is kept.
        EXPECT_EQ(out, "[" + c.want);
    }
}

}  // namespace
}  // namespace tandoscan
