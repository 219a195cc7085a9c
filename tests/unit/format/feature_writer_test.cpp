/*
 * Checks the tab-separated feature lines and the progress text of feature_formatter. The helper
 * write hands the return value of append_batch to append_progress, so the logged count and the
 * lines come from one pass over the table. Each line gives in separate columns what the key packs
 * together, and has start and stop as the repeat holds them, 1-based with the stop excluded.
 */
#include "format/feature_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "input/sequence.h"
#include "repeat_support.h"
#include "sequence_support.h"

namespace tandoscan {
namespace {

using testing_support::assign_bases;

using testing_support::rec;

struct written {
    std::string feature, log;
};

// The lines and progress lines of one pass, as the run's formatter makes them.
written write(const std::string& bases, const repeat_table& table, std::string_view label) {
    sequence_buffer seq;
    assign_bases(seq, bases);
    const feature_formatter format{record_label{std::string(label), false}};
    written out;
    std::vector<entry_mark> marks;
    format.append_progress(
        out.log, format.append_batch(table, {"", seq.data(), seq.size(), ""}, out.feature, marks));
    return out;
}

TEST(FeatureWriter, NineColumns) {
    // Four copies of two bases: column 5 is 4, column 6 is 4 * 2 = 8, and the last two are start 1
    // and stop 1 + 8 = 9.
    written out = write("acacacac", {rec(1, 2, 4)}, "7");
    EXPECT_EQ(out.feature, "7_1_ca_4\t7\tZAF_STR\tca\t4\t8\t+\t1\t9\n");
    EXPECT_EQ(out.log,
              " Starting print_MORV_file\n Total unique repeats written into MORV file= 1\n");
}

TEST(FeatureWriter, LongUnitsInFullInColumnFour) {
    // Up to 16 bases the unit text is in the key too; from 17 on the key
    // holds the length, column 4 still the whole unit text.
    const std::string u16 = "acgtaacgttgcatgc";
    const std::string u17 = "acgtaacgttgcatgca";
    const std::string u20 = "acgtaacgttgcatgcaggt";
    // The unit text begins one base into the repeat, so the unit's first base moves to its end.
    const std::string t16 = u16.substr(1) + u16[0];
    EXPECT_EQ(write("t" + u16 + u16 + u16 + "c", {rec(2, 16, 3)}, "7").feature,
              "7_2_" + t16 + "_3\t7\tZAF_STR\t" + t16 + "\t3\t48\t+\t2\t50\n");
    const std::string t17 = u17.substr(1) + u17[0];
    EXPECT_EQ(write(u17 + u17 + u17, {rec(1, 17, 3)}, "7").feature,
              "7_1_17_3\t7\tZAF_STR\t" + t17 + "\t3\t51\t+\t1\t52\n");
    const std::string t20 = u20.substr(1) + u20[0];
    EXPECT_EQ(write(u20 + u20 + u20, {rec(1, 20, 3)}, "7").feature,
              "7_1_20_3\t7\tZAF_STR\t" + t20 + "\t3\t60\t+\t1\t61\n");
}

TEST(FeatureWriter, OnlyKeptRepeatsAreWritten) {
    // The id -1 drops the only repeat; both progress lines still appear, with a count of 0.
    written none = write("atatatatatat", {rec(1, 4, 3, -1)}, "7");
    EXPECT_EQ(none.feature, "");
    EXPECT_EQ(none.log,
              " Starting print_MORV_file\n Total unique repeats written into MORV file= 0\n");

    // Lines follow the table's order, and the ids 1 and 3 do not show in them; the dropped repeat
    // at 9 is left out of the count too.
    written some = write("acacacgtnanananatgtgtgcc",
                         {rec(1, 2, 3, 1), rec(17, 2, 3, 3), rec(9, 2, 4, -1)}, "m9");
    EXPECT_EQ(some.feature,
              "m9_1_ca_3\tm9\tZAF_STR\tca\t3\t6\t+\t1\t7\n"
              "m9_17_gt_3\tm9\tZAF_STR\tgt\t3\t6\t+\t17\t23\n");
    EXPECT_EQ(some.log,
              " Starting print_MORV_file\n Total unique repeats written into MORV file= 2\n");
}

}  // namespace
}  // namespace tandoscan
