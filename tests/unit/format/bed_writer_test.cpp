/*
 * Checks the BED lines and progress text of bed_formatter and the browser header of
 * append_ucsc_header, byte for byte. The helper write loads the bases into a sequence_buffer, has
 * append_batch make the lines for a table of repeats, and passes its return value on to
 * append_progress, so the logged count comes from the same pass as the lines.
 */
#include "format/bed_writer.h"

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
    std::string bed, log;
};

// The lines and progress lines of one pass, as the run's formatter makes them.
written write(const std::string& bases, const repeat_table& table, std::string_view label,
              std::int64_t offset) {
    sequence_buffer seq;
    assign_bases(seq, bases);
    const bed_formatter format{record_label{std::string(label), false}, offset, false};
    written out;
    std::vector<entry_mark> marks;
    // append_batch runs first, as its result is an argument of append_progress; marks is needed
    // for the call but not examined here.
    format.append_progress(
        out.log, format.append_batch(table, {"", seq.data(), seq.size(), ""}, out.bed, marks));
    return out;
}

TEST(BedWriter, ZeroBasedHalfOpenShiftedByTheOffset) {
    // acacacac at the record's first base: start 1, stop 9, unit text ca.
    // Columns 2 and 3 are start - 1 and stop - 1, plus the offset; the key
    // carries the 1-based start plus the offset, the unit text unshifted.
    struct bed_case {
        std::int64_t offset;
        std::string line;
    };
    // For -50 the columns are 0 - 50 = -50 and 8 - 50 = -42, and the key has 1 - 50 = -49:
    // positions below zero are written as they come out, not raised to zero.
    const std::vector<bed_case> cases = {
        {0, "7\t0\t8\t7_1_ca_4\t1000\t+\n"},
        {100, "7\t100\t108\t7_101_ca_4\t1000\t+\n"},
        {-50, "7\t-50\t-42\t7_-49_ca_4\t1000\t+\n"},
        {-1, "7\t-1\t7\t7_0_ca_4\t1000\t+\n"},
    };
    for (const bed_case& c : cases) {
        written out = write("acacacac", {rec(1, 2, 4)}, "7", c.offset);
        EXPECT_EQ(out.bed, c.line) << "offset " << c.offset;
        EXPECT_EQ(
            out.log,
            " Starting print_UCSC_file\n Total unique repeats written into UCSC .bed file= 1\n");
    }
}

TEST(BedWriter, HeaderLines) {
    struct header_case {
        std::int64_t offset;
        std::string first_line;
    };
    // Both ends of 1-1000000 move by the offset, so -50 gives -49 and 999950.
    const std::vector<header_case> cases = {
        {0, "browser position chr7:1-1000000\n"},
        {100, "browser position chr7:101-1000100\n"},
        {-50, "browser position chr7:-49-999950\n"},
    };
    for (const header_case& c : cases) {
        std::string header;
        append_ucsc_header(header, "chr7", c.offset);
        EXPECT_EQ(header, c.first_line + "track name=Perfect_Tandem_Repeats color=127,127,0\n");
    }
}

// A unit of 16 bases stands in the key as text, begun at its second base and wrapped round; units
// of 17 and 20 give their length instead.
TEST(BedWriter, LongUnitsAreKeyedByLength) {
    const std::string u16 = "acgtaacgttgcatgc";
    const std::string u17 = "acgtaacgttgcatgca";
    const std::string u20 = "acgtaacgttgcatgcaggt";
    written a = write("t" + u16 + u16 + u16, {rec(2, 16, 3)}, "7", 0);
    EXPECT_EQ(a.bed, "7\t1\t49\t7_2_" + u16.substr(1) + u16[0] + "_3\t1000\t+\n");
    written b = write(u17 + u17 + u17, {rec(1, 17, 3)}, "7", 0);
    EXPECT_EQ(b.bed, "7\t0\t51\t7_1_17_3\t1000\t+\n");
    written c = write(u20 + u20 + u20, {rec(1, 20, 3)}, "7", 0);
    EXPECT_EQ(c.bed, "7\t0\t60\t7_1_20_3\t1000\t+\n");
}

TEST(BedWriter, OnlyKeptRepeatsAreWritten) {
    written none = write("atatatatatat", {rec(1, 4, 3, -1)}, "7", 0);
    EXPECT_EQ(none.bed, "");
    EXPECT_EQ(none.log,
              " Starting print_UCSC_file\n Total unique repeats written into UCSC .bed file= 0\n");

    // The last argument -1 drops the repeat at 9. The one at 17 reads tg, written one base on as
    // gt, with columns 16 + 10 = 26 and 22 + 10 = 32.
    written some = write("acacacgtnanananatgtgtgcc",
                         {rec(1, 2, 3, 1), rec(17, 2, 3, 3), rec(9, 2, 4, -1)}, "chr2", 10);
    EXPECT_EQ(some.bed,
              "chr2\t10\t16\tchr2_11_ca_3\t1000\t+\n"
              "chr2\t26\t32\tchr2_27_gt_3\t1000\t+\n");
    EXPECT_EQ(some.log,
              " Starting print_UCSC_file\n Total unique repeats written into UCSC .bed file= 2\n");
}

}  // namespace
}  // namespace tandoscan
