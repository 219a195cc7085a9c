// The summary: what each part adds, made by the formatter as the pass is
// made, taken in by the sink as the part is written, and the rows the sink
// makes of it at the end.
#include "format/stats_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A record as the passes see it: its bases, ID and index in the input
// (its `n` bases counted).
struct record_bases {
    std::string bases;
    std::string id = "r";
    std::uint64_t index = 0;
};

// The text of one part: a batch of one unit size of `record`, as the pass
// makes it. `kept` gets what append_batch returns.
std::string part(const stats_formatter& stats, const record_bases& record,
                 const repeat_table& batch, std::int64_t* kept = nullptr) {
    sequence_buffer seq;
    assign_bases(seq, record.bases);
    std::string text;
    std::vector<entry_mark> marks;
    const auto n_bases = std::count(record.bases.begin(), record.bases.end(), 'n');
    const std::int64_t n = stats.append_batch(
        batch, {"r", seq.data(), seq.size(), record.id, n_bases, record.index}, text, marks);
    if (kept != nullptr) *kept = n;
    EXPECT_TRUE(marks.empty());
    return text;
}
std::string part(const stats_formatter& stats, const std::string& bases, const repeat_table& batch,
                 std::int64_t* kept = nullptr) {
    return part(stats, record_bases{bases}, batch, kept);
}

std::string tail(const stats_sink& sink, run_totals totals) {
    std::string out;
    sink.append_taken(out, totals);
    return out;
}

// The rows of the total, the unit lengths and the motifs: the summary up
// to its rows of the bases read.
std::string first_rows(const std::string& out) {
    return out.substr(0, out.find("\nsequence\t") + 1);
}

// The rows of one section.
std::string rows_of(const std::string& out, std::string_view section) {
    std::string rows;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at) + 1;
        const std::string_view line = std::string_view(out).substr(at, end - at);
        if (line.starts_with(std::string(section) + "\t")) rows += line;
        at = end;
    }
    return rows;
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
    EXPECT_EQ(first_rows(tail(sink, {2, 2000000})),
              HEAD +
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
    EXPECT_EQ(first_rows(tail(sink, {1, 56})),
              HEAD + "total\tall\t5\t56\t2.000\t2\t89285.714\t1\t56\n" + "unit_length\t2\t1\t4" +
                  each + "unit_length\t3\t1\t6" + each + "unit_length\t6\t1\t12" + each +
                  "unit_length\t7\t1\t14" + each + "unit_length\t10\t1\t20" + each +
                  "motif\tAC\t1\t4" + each + "motif\tAAC\t1\t6" + each + "motif\tAACAGT\t1\t12" +
                  each);
}

// Parts of several records add up, a motif met in two of them in one row
// (ca read from its first base is AC too); a part made and never written,
// as when a run stops, counts for nothing.
TEST(StatsWriter, OnlyWrittenPartsCount) {
    const stats_formatter stats;
    stats_sink sink;
    const std::string first = part(stats, {"acacac", "a", 0}, {rec(1, 2, 3)});
    const std::string second = part(stats, {"ttcacacacaca", "b", 1}, {rec(3, 2, 5)});
    const std::string never = part(stats, {"gggggg", "c", 2}, {rec(1, 1, 6)});
    EXPECT_FALSE(never.empty());
    sink.take(second);
    sink.take(first);
    const std::string row = "\t2\t16\t4.000\t5\t111111.111\t2\t18\n";
    const std::string out = tail(sink, {2, 18});
    EXPECT_EQ(first_rows(out),
              HEAD + "total\tall" + row + "unit_length\t2" + row + "motif\tAC" + row);
    // The records in the order their parts came, the one never written
    // left out.
    EXPECT_EQ(rows_of(out, "record_unit_length"),
              "record_unit_length\tb:2\t1\t10\t5.000\t5\t83333.333\t2\t18\n"
              "record_unit_length\ta:2\t1\t6\t3.000\t3\t166666.667\t2\t18\n");
}

// Nothing read, records without bases, passes whose repeats were all
// dropped: a total row of zeros, no row of any unit length or motif, the
// rows of the bases read, no distribution and no record.
TEST(StatsWriter, EmptyRuns) {
    const auto sequence = [](std::int64_t records, std::int64_t bases, std::int64_t n) {
        std::string rows;
        for (const auto& [key, count] :
             {std::pair<const char*, std::int64_t>{"all", bases}, {"n", n}, {"non_n", bases - n}}) {
            rows.append("sequence\t").append(key).append("\t0\t").append(std::to_string(count));
            rows.append("\t0.000\t0\t0.000\t").append(std::to_string(records)).append("\t");
            rows.append(std::to_string(bases)).append("\n");
        }
        return rows;
    };
    {
        const stats_sink sink;
        EXPECT_EQ(tail(sink, {0, 0}),
                  HEAD + "total\tall\t0\t0\t0.000\t0\t0.000\t0\t0\n" + sequence(0, 0, 0));
        // Bases read that are all `n`: no density divides by nothing.
        EXPECT_EQ(tail(sink, {1, 5, 5}),
                  HEAD + "total\tall\t0\t0\t0.000\t0\t0.000\t1\t5\n" + sequence(1, 5, 5));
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
        EXPECT_EQ(tail(sink, {3, 0}),
                  HEAD + "total\tall\t0\t0\t0.000\t0\t0.000\t3\t0\n" + sequence(3, 0, 0));
        EXPECT_EQ(tail(sink, {3, 8}),
                  HEAD + "total\tall\t0\t0\t0.000\t0\t0.000\t3\t8\n" + sequence(3, 8, 0));
    }
}

// Every row of a summary by hand, its head too. chrA (index 0): ac x4 at 1,
// 4 n, t x6 at 13, ga x3 at 19 (24 bases, 4 of them n); a record with one
// repeat, dropped; chrA again (index 2: another record of the same ID):
// cag x3 at 1 and 2 n (11 bases). 40 bases read, 6 of them n. The unit 2
// pass of the first record comes in two parts, before its unit 1 pass.
TEST(StatsWriter, EveryRowByHand) {
    const stats_formatter stats;
    const std::string head = "# tandoscan " TANDOSCAN_VERSION ": tandoscan -seq g.fa\n";
    stats_sink sink(false, head);
    const record_bases first{"acacacacnnnnttttttgagaga", "chrA", 0};
    const record_bases dropped{"acgta", "chrB", 1};
    const record_bases again{"cagcagcagnn", "chrA", 2};
    sink.take(part(stats, first, {rec(1, 2, 4)}));
    sink.take(part(stats, first, {rec(19, 2, 3)}));
    sink.take(part(stats, first, {rec(13, 1, 6)}));
    EXPECT_EQ(part(stats, dropped, {rec(1, 1, 2, -1)}), "");
    sink.take(part(stats, again, {rec(1, 3, 3)}));
    const std::string each = "\t3\t40\n";
    EXPECT_EQ(
        tail(sink, {3, 40, 6}),
        head + HEAD + "total\tall\t4\t29\t4.000\t6\t100000.000" + each +
            "unit_length\t1\t1\t6\t6.000\t6\t25000.000" + each +
            "unit_length\t2\t2\t14\t3.500\t4\t50000.000" + each +
            "unit_length\t3\t1\t9\t3.000\t3\t25000.000" + each +
            "motif\tA\t1\t6\t6.000\t6\t25000.000" + each + "motif\tAC\t1\t8\t4.000\t4\t25000.000" +
            each + "motif\tAG\t1\t6\t3.000\t3\t25000.000" + each +
            "motif\tAGC\t1\t9\t3.000\t3\t25000.000" + each +
            // Bases with and without n, the repeats per Mbp of each.
            "sequence\tall\t4\t40\t4.000\t6\t100000.000" + each +
            "sequence\tn\t0\t6\t0.000\t0\t0.000" + each +
            "sequence\tnon_n\t4\t34\t4.000\t6\t117647.059" + each +
            "unit_length_non_n\t1\t1\t6\t6.000\t6\t29411.765" + each +
            "unit_length_non_n\t2\t2\t14\t3.500\t4\t58823.529" + each +
            "unit_length_non_n\t3\t1\t9\t3.000\t3\t29411.765" + each +
            // Lengths in bases: t x6 and ga x3 both 6.
            "length\t6\t2\t12\t4.500\t6\t50000.000" + each +
            "length\t8\t1\t8\t4.000\t4\t25000.000" + each + "length\t9\t1\t9\t3.000\t3\t25000.000" +
            each + "copies\t1:6\t1\t6\t6.000\t6\t25000.000" + each +
            "copies\t2:3\t1\t6\t3.000\t3\t25000.000" + each +
            "copies\t2:4\t1\t8\t4.000\t4\t25000.000" + each +
            "copies\t3:3\t1\t9\t3.000\t3\t25000.000" + each +
            "motif_copies\tA:6\t1\t6\t6.000\t6\t25000.000" + each +
            "motif_copies\tAC:4\t1\t8\t4.000\t4\t25000.000" + each +
            "motif_copies\tAG:3\t1\t6\t3.000\t3\t25000.000" + each +
            "motif_copies\tAGC:3\t1\t9\t3.000\t3\t25000.000" + each +
            // Each record with repeats, in input order, one ID twice.
            "record_sequence\tchrA:all\t3\t24\t4.333\t6\t125000.000" + each +
            "record_sequence\tchrA:n\t0\t4\t0.000\t0\t0.000" + each +
            "record_sequence\tchrA:non_n\t3\t20\t4.333\t6\t150000.000" + each +
            "record_sequence\tchrA:all\t1\t11\t3.000\t3\t90909.091" + each +
            "record_sequence\tchrA:n\t0\t2\t0.000\t0\t0.000" + each +
            "record_sequence\tchrA:non_n\t1\t9\t3.000\t3\t111111.111" + each +
            // Per Mbp of the record's bases that are not n.
            "record_unit_length\tchrA:1\t1\t6\t6.000\t6\t50000.000" + each +
            "record_unit_length\tchrA:2\t2\t14\t3.500\t4\t100000.000" + each +
            "record_unit_length\tchrA:3\t1\t9\t3.000\t3\t111111.111" + each);
}

// A summary of many records handed on in pieces as it is made: the pieces
// and what is left make the text made whole, each piece of whole lines
// and past the size that hands it on.
TEST(StatsWriter, ManyRecordsHandedOnInPiecesMakeTheSameText) {
    const stats_formatter stats;
    stats_sink sink;
    for (std::uint64_t r = 0; r < 20000; ++r) {
        const record_bases record{"acacacacgttgttgtt",
                                  "record_with_a_long_name_" + std::to_string(r), r};
        sink.take(part(stats, record, {rec(1, 2, 4)}));
        sink.take(part(stats, record, {rec(9, 3, 3)}));
    }
    const run_totals totals{20000, 340000, 0};
    const std::string whole = tail(sink, totals);
    std::string joined, out;
    std::size_t pieces = 0;
    sink.append_taken(out, totals, [&](std::string& piece) {
        EXPECT_GE(piece.size(), text_sink::PIECE_BYTES);
        EXPECT_EQ(piece.back(), '\n');
        joined += piece;
        piece.clear();
        ++pieces;
    });
    joined += out;
    EXPECT_GE(pieces, 2u);
    EXPECT_EQ(joined, whole);
}

// The head: the version and the command line, then the parameters, the
// unit sizes of one minimum of copies together.
TEST(StatsWriter, HeadOfTheRun) {
    const std::string version = "# tandoscan " TANDOSCAN_VERSION ": ";
    struct head_case {
        const char* what;
        stats_run run;
        std::string want;
    };
    const std::vector<head_case> cases = {
        {"the minima of the whole-genome example",
         {"tandoscan -seq g.fa -repsiz 1,6 -copies 10,6,4,3 -minlen 9",
          "g.fa",
          1,
          6,
          {10, 6, 4, 3, 3, 3},
          9,
          -1},
         version + "tandoscan -seq g.fa -repsiz 1,6 -copies 10,6,4,3 -minlen 9\n# input: g.fa\n"
                   "# unit_sizes: 1-6\n# min_copies: 1:10 2:6 3:4 4-6:3\n# min_length: 9\n"
                   "# loci_gap: none\n"},
        {"one unit size, loci joined at 0",
         {"t", "-", 2, 2, {3}, 0, 0},
         version + "t\n# input: -\n# unit_sizes: 2\n# min_copies: 2:3\n# min_length: none\n"
                   "# loci_gap: 0\n"},
        {"a minimum met again apart is a group of its own",
         {"t", "in.fa", 3, 5, {3, 4, 3}, 0, 10},
         version + "t\n# input: in.fa\n# unit_sizes: 3-5\n# min_copies: 3:3 4:4 5:3\n"
                   "# min_length: none\n# loci_gap: 10\n"},
        {"an input path the shell would split, and one that breaks a line",
         {"t", "my genomes/it's.fa", 1, 1, {5}, 0, -1},
         version + "t\n# input: 'my genomes/it'\\''s.fa'\n# unit_sizes: 1\n# min_copies: 1:5\n"
                   "# min_length: none\n# loci_gap: none\n"},
        {"a line end in the path or the command line stays on its line",
         {"a\nb", "x\ny.fa", 1, 1, {5}, 0, -1},
         version + "a?b\n# input: $'x\\ny.fa'\n# unit_sizes: 1\n# min_copies: 1:5\n"
                   "# min_length: none\n# loci_gap: none\n"},
    };
    for (const head_case& c : cases) {
        std::string out;
        append_stats_head(out, c.run);
        EXPECT_EQ(out, c.want) << c.what;
    }
}

}  // namespace
}  // namespace tandoscan
