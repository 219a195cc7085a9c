// The index of the flank file: a line per entry noted in a flank part, its
// key, its label and where its bases lie in the whole flank file.
#include "format/index_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tandoscan {
namespace {

// A flank part of two entries as the flank writer leaves it: the first
// header at 0 (key "k1"), the second at 9 (key "key22").
const std::string PART = ">k1\nacgt\n>key22\nacgt\nacgt\n";
const std::vector<entry_mark> MARKS = {{0, 2}, {9, 5}};

// The bases of an entry begin after '>', the key and the newline: the
// offset the part is written at, plus the header's place, plus key + 2.
TEST(IndexWriter, LinesPointPastEachHeader) {
    struct offset_case {
        std::uint64_t flank_offset;
        std::string lines;
    };
    const std::vector<offset_case> cases = {
        {0, "k1\tchr7\t4\nkey22\tchr7\t16\n"},
        {1000, "k1\tchr7\t1004\nkey22\tchr7\t1016\n"},
        // Past 4 GiB, where a 32-bit offset would wrap.
        {5000000000, "k1\tchr7\t5000000004\nkey22\tchr7\t5000000016\n"},
    };
    for (const offset_case& c : cases) {
        std::string index = "before\n";
        append_index_lines(index, PART, MARKS, "chr7", c.flank_offset);
        EXPECT_EQ(index, "before\n" + c.lines) << c.flank_offset;
    }
}

// The label is the run's, or each record's ID; a part without entries adds
// no line; the formatter writes nothing while the pass is made: the sink
// makes the lines when the flank part they point into is written.
TEST(IndexWriter, LabelsAndEmptyParts) {
    const record_view record{"chr7 name", "", 8, "NC_000007.14"};
    const index_sink fixed{record_label{"7", false}, 2}, by_id{record_label{"7", true}, 2};
    std::string index;
    fixed.derive(index, record, PART, MARKS, 0);
    by_id.derive(index, record, PART, MARKS, 0);
    EXPECT_EQ(index,
              "k1\t7\t4\nkey22\t7\t16\n"
              "k1\tNC_000007.14\t4\nkey22\tNC_000007.14\t16\n");

    std::string none = "before\n";
    fixed.derive(none, record, "", {}, 123);
    EXPECT_EQ(none, "before\n");

    const index_formatter format;
    std::string text;
    std::vector<entry_mark> marks;
    EXPECT_EQ(format.append_batch({{1, 2, 4, 9, 1}}, record, text, marks), 0);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(marks.empty());
    EXPECT_TRUE(fixed.derived());
    EXPECT_EQ(fixed.source(), 2u);
}

}  // namespace
}  // namespace tandoscan
