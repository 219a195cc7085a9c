// The flank FASTA and its index, which points into it.
#include "format/flank_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "format/index_writer.h"
#include "input/sequence.h"
#include "repeat_support.h"
#include "sequence_support.h"

namespace tandoscan {
namespace {

using testing_support::assign_bases;

using testing_support::rec;

// Bases without any repeat worth noting: a fixed pseudo-random walk over
// a, c, g, t, so every window is recognisable by its content.
std::string filler(std::size_t n, std::uint32_t seed = 12345) {
    std::string s;
    s.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s += "acgt"[(seed >> 16) & 3];
    }
    return s;
}

struct sql_run {
    struct {
        std::string flank, log;
    } out;
    std::string index;
};

// One pass through both formatters as the run has them: the flank entries
// as the pass is made, the index lines as it is written at `flank_offset`.
sql_run write(const std::string& bases, const repeat_table& table, std::string_view label = "7",
              std::uint64_t flank_offset = 0) {
    sequence_buffer seq;
    assign_bases(seq, bases);
    const flank_formatter flank{record_label{std::string(label), false}};
    const index_formatter index;
    const index_sink index_lines{record_label{std::string(label), false}, 1};
    sql_run r;
    std::vector<entry_mark> marks;
    const record_view record{"", seq.data(), seq.size(), ""};
    index.append_batch(table, record, r.index, marks);
    flank.append_progress(r.out.log, flank.append_batch(table, record, r.out.flank, marks));
    EXPECT_TRUE(index_lines.derived());
    EXPECT_EQ(index_lines.source(), 1u);
    index_lines.derive(r.index, record, r.out.flank, marks, flank_offset);
    return r;
}

// The bases of a flank entry's text (everything after its header line),
// checking its line layout on the way: lines of 60 bases, a last line of
// fewer (possibly none), every line ended by one newline.
std::string entry_bases(const std::string& text) {
    std::string bases;
    std::size_t from = 0;
    for (;;) {
        std::size_t nl = text.find('\n', from);
        EXPECT_NE(nl, std::string::npos) << "unterminated line";
        if (nl == std::string::npos) return bases;
        std::size_t len = nl - from;
        bases.append(text, from, len);
        from = nl + 1;
        if (len < 60) {
            EXPECT_EQ(from, text.size()) << "short line before the entry's end";
            return bases;
        }
        EXPECT_EQ(len, 60u);
    }
}

TEST(FlankIndexWriter, RepeatAloneInItsRecord) {
    // acacacac: start 1, length 2, times 4, stop 9. The window runs from the
    // record's first base to its last: all eight bases, one short line.
    sql_run r = write("acacacac", {rec(1, 2, 4)});
    EXPECT_EQ(r.out.flank, ">7_1_ca_4\nacacacac\n");
    EXPECT_EQ(r.index, "7_1_ca_4\t7\t10\n");
    EXPECT_EQ(r.out.log, " Starting print_tnd_sql\n Total unique repeats 1\n");
}

TEST(FlankIndexWriter, LineBreaksEverySixtyBases) {
    // A repeat at the first base of a record of N bases has the whole
    // record as its window: N + N/60 + 1 bytes after the header line.
    const std::string tail = filler(200);
    for (std::size_t n : {std::size_t{8}, std::size_t{59}, std::size_t{60}, std::size_t{61},
                          std::size_t{119}, std::size_t{120}, std::size_t{121}}) {
        const std::string bases = "acacacac" + tail.substr(0, n - 8);
        sql_run r = write(bases, {rec(1, 2, 4)});
        const std::string header = ">7_1_ca_4\n";
        ASSERT_EQ(r.out.flank.compare(0, header.size(), header), 0) << n;
        const std::string text = r.out.flank.substr(header.size());
        EXPECT_EQ(text.size(), n + n / 60 + 1) << n;
        EXPECT_EQ(entry_bases(text), bases) << n;
    }
    // The two layouts by hand: 60 bases end with an empty line, 61 do not.
    const std::string b60 = "acacacac" + tail.substr(0, 52);
    EXPECT_EQ(write(b60, {rec(1, 2, 4)}).out.flank, ">7_1_ca_4\n" + b60 + "\n\n");
    const std::string b61 = b60 + "g";
    EXPECT_EQ(write(b61, {rec(1, 2, 4)}).out.flank, ">7_1_ca_4\n" + b60 + "\ng\n");
}

TEST(FlankIndexWriter, WindowLowerEnd) {
    // The window begins 500 bases before start (0-based index start - 500),
    // or at the record's first base (index 0).
    struct window_case {
        std::int64_t start;
        std::int64_t first_index;
    };
    const std::vector<window_case> cases = {
        {1, 0}, {2, 0}, {499, 0}, {500, 0}, {501, 1}, {502, 2}, {1000, 500},
    };
    for (const window_case& c : cases) {
        std::string bases = filler(3000);
        bases.replace(static_cast<std::size_t>(c.start - 1), 8, "acacacac");
        sql_run r = write(bases, {rec(c.start, 2, 4)});
        const std::string header = ">7_" + std::to_string(c.start) + "_ca_4\n";
        ASSERT_EQ(r.out.flank.compare(0, header.size(), header), 0) << c.start;
        const std::string window = entry_bases(r.out.flank.substr(header.size()));
        const std::int64_t to = c.start + 8 + 500;  // stop + 500
        EXPECT_EQ(window, bases.substr(static_cast<std::size_t>(c.first_index),
                                       static_cast<std::size_t>(to - c.first_index)))
            << "start " << c.start;
    }
}

TEST(FlankIndexWriter, WindowUpperEnd) {
    // Up to stop + 500 (excluded, 0-based): the 501 bases after the repeat,
    // or as many as the record has.
    std::string bases = filler(2000);
    bases.replace(999, 8, "acacacac");  // start 1000, stop 1008
    for (std::size_t size : {std::size_t{2000}, std::size_t{1509}, std::size_t{1508},
                             std::size_t{1507}, std::size_t{1010}, std::size_t{1007}}) {
        const std::string record = bases.substr(0, size);
        sql_run r = write(record, {rec(1000, 2, 4)});
        const std::string header = ">7_1000_ca_4\n";
        const std::string window = entry_bases(r.out.flank.substr(header.size()));
        const std::size_t to = std::min<std::size_t>(1508, size);
        EXPECT_EQ(window, record.substr(500, to - 500)) << "record of " << size;
    }
}

TEST(FlankIndexWriter, LongUnitsAreKeyedByLength) {
    // 16 bases: the unit text in the key; 17: its length. The unit text
    // begins one base after the repeat's first base.
    const std::string u16 = "acgtaacgttgcatgc";
    const std::string u17 = "acgtaacgttgcatgca";
    {
        sql_run r = write("g" + u16 + u16 + u16 + "t", {rec(2, 16, 3)}, "chr9");
        const std::string key = "chr9_2_" + u16.substr(1) + u16[0] + "_3";
        EXPECT_EQ(r.out.flank.substr(0, key.size() + 2), ">" + key + "\n");
        EXPECT_EQ(r.index, key + "\tchr9\t" + std::to_string(key.size() + 2) + "\n");
    }
    {
        sql_run r = write(u17 + u17 + u17, {rec(1, 17, 3)}, "chr9");
        EXPECT_EQ(r.out.flank.substr(0, 14), ">chr9_1_17_3\n" + u17.substr(0, 1));
        EXPECT_EQ(r.index, "chr9_1_17_3\tchr9\t13\n");
    }
}

TEST(FlankIndexWriter, DroppedRepeatsWriteNothing) {
    // Everything dropped: both progress lines, a total of 0, no bytes.
    sql_run r = write("atatatatatat", {rec(1, 4, 3, -1)});
    EXPECT_EQ(r.out.flank, "");
    EXPECT_EQ(r.index, "");
    EXPECT_EQ(r.out.log, " Starting print_tnd_sql\n Total unique repeats 0\n");

    // Dropped ones among kept ones are skipped; the total counts the kept.
    const std::string bases = "acacacgtnanananatgtgtgcc";
    sql_run mixed = write(bases, {rec(1, 2, 3, 1), rec(17, 2, 3, 3), rec(9, 2, 4, -1)});
    EXPECT_EQ(mixed.out.flank, ">7_1_ca_3\n" + bases + "\n>7_17_gt_3\n" + bases + "\n");
    EXPECT_EQ(mixed.index, "7_1_ca_3\t7\t10\n7_17_gt_3\t7\t46\n");
    EXPECT_EQ(mixed.out.log, " Starting print_tnd_sql\n Total unique repeats 2\n");
}

TEST(FlankIndexWriter, IndexOffsetsPointIntoTheWholeFlankFile) {
    // Several passes, as the driver commits them: each pass's index lines
    // take the flank file's size before the pass. Every offset must land
    // right after the ">key\n" line of its entry.
    std::string bases = filler(5000, 99);
    const std::vector<repeat_table> passes = {
        {rec(3, 2, 4), rec(70, 2, 3, 2), rec(700, 2, 5, 3)},
        {rec(10, 3, 3, -1)},
        {rec(1, 17, 3), rec(2500, 20, 3, 2)},
        {rec(4900, 1, 30)},
    };
    std::string flank, index;
    for (const repeat_table& table : passes) {
        sql_run r = write(bases, table, "chrX", flank.size());
        flank += r.out.flank;
        index += r.index;
    }
    std::size_t lines = 0, from = 0;
    while (from < index.size()) {
        const std::size_t nl = index.find('\n', from);
        const std::string line = index.substr(from, nl - from);
        from = nl + 1;
        const std::size_t tab1 = line.find('\t'), tab2 = line.rfind('\t');
        const std::string key = line.substr(0, tab1);
        EXPECT_EQ(line.substr(tab1 + 1, tab2 - tab1 - 1), "chrX");
        const std::size_t offset = std::stoul(line.substr(tab2 + 1));
        ASSERT_GE(offset, key.size() + 2) << line;
        EXPECT_EQ(flank.substr(offset - key.size() - 2, key.size() + 2), ">" + key + "\n") << line;
        ++lines;
    }
    EXPECT_EQ(lines, 6u);
    EXPECT_EQ(std::count(flank.begin(), flank.end(), '>'), 6);
}

}  // namespace
}  // namespace tandoscan
