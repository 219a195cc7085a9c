// The summary: what each part adds, made by the formatter as the pass is
// made, taken in by the sink as the part is written, and the rows the sink
// makes of it at the end.
#include "format/stats_writer.h"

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

const std::string HEAD =
    "section\tkey\trepeats\tbases\tmean_copies\tmax_copies\trepeats_per_mbp\trecords\tbases_read\n";

// The text of one part: a batch of one unit size of the record `bases`,
// as the pass makes it. `kept` gets what append_batch returns.
std::string part(const stats_formatter& stats, const std::string& bases, const repeat_table& batch,
                 std::int64_t* kept = nullptr) {
    sequence_buffer seq;
    assign_bases(seq, bases);
    std::string text;
    std::vector<entry_mark> marks;
    const std::int64_t n =
        stats.append_batch(batch, {"r", seq.data(), seq.size(), "r"}, text, marks);
    if (kept != nullptr) *kept = n;
    EXPECT_TRUE(marks.empty());
    return text;
}

std::string tail(const stats_sink& sink, run_totals totals) {
    std::string out;
    sink.append_taken(out, totals);
    return out;
}

// Two passes over one record, every number worked out by hand. Unit 2:
// ac x4 at 1, tg x3 at 9 (the same canonical motif as ac), ag x3 at 15,
// and at x3 at 30 dropped by the filter. Unit 1: a x5 at 21, g x4 at 26
// (canonical C). Two records of 2,000,000 bases in all were read.
TEST(StatsWriter, RowsOfTwoPassesByHand) {
    const std::string bases =
        "acacacac"
        "tgtgtg"
        "agagag"
        "aaaaa"
        "gggg"
        "atatat";
    const stats_formatter stats;
    stats_sink sink;
    EXPECT_TRUE(sink.takes_text());
    std::int64_t kept = 0;
    sink.take(
        part(stats, bases, {rec(1, 2, 4), rec(9, 2, 3), rec(15, 2, 3), rec(30, 2, 3, -1)}, &kept));
    EXPECT_EQ(kept, 3);
    sink.take(part(stats, bases, {rec(21, 1, 5), rec(26, 1, 4)}, &kept));
    EXPECT_EQ(kept, 2);
    EXPECT_EQ(tail(sink, {2, 2000000}), HEAD +
                                            "total\tall\t5\t29\t3.800\t5\t2.500\t2\t2000000\n"
                                            "unit_length\t1\t2\t9\t4.500\t5\t1.000\t2\t2000000\n"
                                            "unit_length\t2\t3\t20\t3.333\t4\t1.500\t2\t2000000\n"
                                            "motif\tA\t1\t5\t5.000\t5\t0.500\t2\t2000000\n"
                                            "motif\tC\t1\t4\t4.000\t4\t0.500\t2\t2000000\n"
                                            "motif\tAC\t2\t14\t3.500\t4\t1.000\t2\t2000000\n"
                                            "motif\tAG\t1\t6\t3.000\t3\t0.500\t2\t2000000\n");
}

// Unit lengths in the order of their numbers (2 before 10), motifs by
// length first (AC before AAC, though AAC sorts first as text); motifs up
// to STATS_MOTIF_MAX bases only, the longer units counted by length alone.
// One record of 56 bases: 1e6 / 56 repeats per Mbp for each repeat.
TEST(StatsWriter, RowOrderAndTheLongestMotif) {
    static_assert(STATS_MOTIF_MAX == 6);
    const std::string bases =
        "acac"                   // ac x2 at 1
        "aacaac"                 // aac x2 at 5
        "aacagtaacagt"           // aacagt x2 at 11
        "acgttgcacgttgc"         // 7 bases x2 at 23
        "acgtaacgtcacgtaacgtc";  // 10 bases x2 at 37
    ASSERT_EQ(bases.size(), 56u);
    const stats_formatter stats;
    stats_sink sink;
    // Taken in as the parts happen to be written, not by unit length.
    for (const repeat_record& r :
         {rec(37, 10, 2), rec(5, 3, 2), rec(23, 7, 2), rec(1, 2, 2), rec(11, 6, 2)})
        sink.take(part(stats, bases, {r}));
    const std::string each = "\t2.000\t2\t17857.143\t1\t56\n";
    EXPECT_EQ(tail(sink, {1, 56}), HEAD + "total\tall\t5\t56\t2.000\t2\t89285.714\t1\t56\n" +
                                       "unit_length\t2\t1\t4" + each + "unit_length\t3\t1\t6" +
                                       each + "unit_length\t6\t1\t12" + each +
                                       "unit_length\t7\t1\t14" + each + "unit_length\t10\t1\t20" +
                                       each + "motif\tAC\t1\t4" + each + "motif\tAAC\t1\t6" + each +
                                       "motif\tAACAGT\t1\t12" + each);
}

// Parts of several records add up, a motif met in two of them in one row
// (ca read from its first base is AC too); a part made and never written,
// as when a run stops, counts for nothing.
TEST(StatsWriter, OnlyWrittenPartsCount) {
    const stats_formatter stats;
    stats_sink sink;
    const std::string first = part(stats, "acacac", {rec(1, 2, 3)});
    const std::string second = part(stats, "ttcacacacaca", {rec(3, 2, 5)});
    const std::string never = part(stats, "gggggg", {rec(1, 1, 6)});
    EXPECT_FALSE(never.empty());
    sink.take(second);
    sink.take(first);
    const std::string row = "\t2\t16\t4.000\t5\t111111.111\t2\t18\n";
    EXPECT_EQ(tail(sink, {2, 18}),
              HEAD + "total\tall" + row + "unit_length\t2" + row + "motif\tAC" + row);
}

// Nothing read, records without bases, passes whose repeats were all
// dropped: a total row of zeros, no row of any unit length or motif.
TEST(StatsWriter, EmptyRuns) {
    {
        const stats_sink sink;
        EXPECT_EQ(tail(sink, {0, 0}), HEAD + "total\tall\t0\t0\t0.000\t0\t0.000\t0\t0\n");
    }
    {
        const stats_formatter stats;
        stats_sink sink;
        std::int64_t kept = -1;
        EXPECT_EQ(part(stats, "atatatat", {rec(1, 2, 4, -1), rec(3, 2, 3, -1)}, &kept), "");
        EXPECT_EQ(kept, 0);
        EXPECT_EQ(part(stats, "atatatat", {}, &kept), "");
        EXPECT_EQ(kept, 0);
        sink.take("");
        EXPECT_EQ(tail(sink, {3, 0}), HEAD + "total\tall\t0\t0\t0.000\t0\t0.000\t3\t0\n");
        EXPECT_EQ(tail(sink, {3, 8}), HEAD + "total\tall\t0\t0\t0.000\t0\t0.000\t3\t8\n");
    }
}

}  // namespace
}  // namespace tandoscan
