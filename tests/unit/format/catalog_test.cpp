// The genotyper catalogs: each format's columns, and the repeats each
// leaves out because its genotyper would refuse them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "format/eh_writer.h"
#include "format/gangstr_writer.h"
#include "format/hipstr_writer.h"
#include "format/longtr_writer.h"
#include "input/sequence.h"
#include "format/trgt_writer.h"
#include "sequence_support.h"

namespace tandoscan {
namespace {

using testing_support::assign_bases;

repeat_record rec(std::int64_t start, std::int64_t length, std::int64_t times,
                  std::int64_t id = 0) {
    return {start, length, times, start + length * times, id};
}

std::string lines(const formatter& f, const std::string& bases, const repeat_table& table,
                  std::string_view id) {
    sequence_buffer seq;
    assign_bases(seq, bases);
    std::string text;
    std::vector<entry_mark> marks;
    f.append_batch(table, {"name", seq.data(), seq.size(), id}, text, marks);
    return text;
}

// "ggacacacgg": ac from base 3, three copies; 0-based 2 to 8.
const std::string AC3 = "ggacacacgg";

// TRGT's flanks: 250 bases of room on either side, and a 0-based start
// above 250.
TEST(Catalog, TrgtColumns) {
    const trgt_formatter f;
    const std::string flank(251, 'c');
    const std::string bases = flank + AC3 + flank;
    // ac from 0-based 253 to 259.
    EXPECT_EQ(lines(f, bases, {rec(254, 2, 3)}, "chr1"),
              "chr1\t253\t259\tID=chr1_253_259_AC;MOTIFS=AC;STRUC=(AC)n\n");
    // The info column's separators are escaped in the ID, not in the chrom.
    EXPECT_EQ(lines(f, bases, {rec(254, 2, 3)}, "a;b=c,d%"),
              "a;b=c,d%\t253\t259\tID=a%3Bb%3Dc%2Cd%25_253_259_AC;MOTIFS=AC;STRUC=(AC)n\n");
    EXPECT_EQ(lines(f, bases, {rec(254, 2, 3, -1)}, "chr1"), "");
}

TEST(Catalog, TrgtLeavesOutWhatTrgtRefuses) {
    const trgt_formatter f;
    struct trgt_case {
        const char* what;
        std::string bases;
        std::string id;
        std::int64_t start;  // 1-based, of ac or ar three times
        bool kept;
    };
    const std::string c250(250, 'c');
    const std::vector<trgt_case> cases = {
        {"a 0-based start of 251", "c" + c250 + "acacac" + c250, "chr1", 252, true},
        {"a 0-based start of 250", c250 + "acacac" + c250, "chr1", 251, false},
        {"250 bases after the end", "c" + c250 + "acacac" + c250, "chr1", 252, true},
        {"249 bases after the end", "c" + c250 + "acacac" + c250.substr(1), "chr1", 252, false},
        {"a record ID with ':'", "c" + c250 + "acacac" + c250, "HLA:1", 252, false},
        {"a record ID with '-'", "c" + c250 + "acacac" + c250, "HLA-A", 252, false},
        {"an IUPAC motif letter", "c" + c250 + "ararar" + c250, "chr1", 252, false},
    };
    for (const trgt_case& c : cases)
        EXPECT_EQ(lines(f, c.bases, {rec(c.start, 2, 3)}, c.id).empty(), !c.kept) << c.what;
    std::string log;
    f.append_end_log(log);
    EXPECT_EQ(log,
              " TRGT catalog: 5 repeats left out (a record ID with ':' or '-', motif letters "
              "other than ACGTN, or a start or an end within 250 bases of the record's ends)\n");
}

TEST(Catalog, GangstrColumns) {
    const gangstr_formatter f;
    EXPECT_EQ(lines(f, AC3, {rec(3, 2, 3)}, "chr1"), "chr1\t3\t8\t2\tAC\n");
}

TEST(Catalog, HipstrLeavesOutWhatHipstrRefuses) {
    const hipstr_formatter f;
    const std::string u10 = "acgtacgtca";
    const std::string bases = "t" + u10 + u10 + "gaaaaag";
    EXPECT_EQ(lines(f, bases, {rec(2, 10, 2), rec(23, 1, 5), rec(28, 1, 1)}, "c"),
              "c\t23\t27\t1\t5\tc_22_27_A\n");
    std::string log;
    f.append_end_log(log);
    EXPECT_EQ(log, " HipSTR catalog: 2 repeats left out (period above 9, or a single base)\n");
}

// Each BED catalog's lines are written into room counted ahead from the
// record's ID and the longest unit: the widest lines (an ID of characters
// TRGT escapes, units of many lengths in one batch, thousands of lines)
// are each what the same repeat alone makes, and fit the room (the
// formatters check that in builds with assertions).
TEST(Catalog, WidestLinesAreWhatEachRepeatMakesAlone) {
    const trgt_formatter trgt;
    const hipstr_formatter hipstr;
    const longtr_formatter longtr;
    const gangstr_formatter gangstr;
    std::mt19937 rng(515);
    std::string bases(300, 'c');
    repeat_table table;
    while (bases.size() < 60000) {
        std::string unit;
        const std::size_t length = 1 + rng() % (rng() % 8 == 0 ? 300 : 9);
        for (std::size_t i = 0; i < length; ++i) unit.push_back("acgt"[rng() % 4]);
        const auto start = static_cast<std::int64_t>(bases.size()) + 1;
        const std::int64_t copies = 2 + static_cast<std::int64_t>(rng() % 3);
        for (std::int64_t k = 0; k < copies; ++k) bases += unit;
        table.push_back(rec(start, static_cast<std::int64_t>(length), copies));
        bases += 'g';
    }
    bases += std::string(300, 'c');
    const std::string id(400, ';');
    for (const formatter* f : std::vector<const formatter*>{&trgt, &hipstr, &longtr, &gangstr}) {
        std::string alone;
        for (const repeat_record& r : table) alone += lines(*f, bases, {r}, id);
        EXPECT_EQ(lines(*f, bases, table, id), alone);
        EXPECT_FALSE(alone.empty());
    }
}

TEST(Catalog, ExpansionHunterLeavesOutWhatItCannotLoad) {
    const eh_formatter f;
    const std::string flank(1000, 'c');
    const std::string with_n = std::string(994, 'c') + "nnnnnn";
    struct eh_case {
        const char* what;
        std::string bases;
        std::string id;
        bool kept;
        std::int64_t start = 1003;  // 1-based; 0-based 1002 to 1008
    };
    const std::vector<eh_case> cases = {
        {"room on both sides", flank + "ggacacacgg" + flank, "chr1", true},
        {"the left flank short by one base", flank.substr(3) + "acacacgg" + flank, "chr1", false,
         998},
        {"the right flank short by one base", flank + "ggacacac" + flank.substr(1), "chr1", false},
        {"the right flank just fits", flank + "ggacacac" + flank, "chr1", true},
        {"six n in the flanks", with_n + "ggacacacgg" + flank, "chr1", false},
        {"five n in the flanks", std::string(995, 'c') + "nnnnn" + "ggacacacgg" + flank, "chr1",
         true},
        {"a record ID with ':'", flank + "ggacacacgg" + flank, "HLA:1", false},
        {"a record ID with '-'", flank + "ggacacacgg" + flank, "HLA-A", false},
        {"a motif letter outside IUPAC", flank + "ggaeaeaegg" + flank, "chr1", false},
        // A region names its record byte for byte: an ID that is not UTF-8
        // cannot be said in JSON.
        {"an ID in UTF-8", flank + "ggacacacgg" + flank, "caf\xc3\xa9", true},
        {"an ID of four-byte UTF-8", flank + "ggacacacgg" + flank, "\xf0\x9f\xa7\xac", true},
        {"an ID in Latin-1", flank + "ggacacacgg" + flank, "caf\xe9", false},
        {"an ID with an overlong form", flank + "ggacacacgg" + flank,
         "a\xe0\x80\xaf"
         "b",
         false},
        {"an ID with a surrogate", flank + "ggacacacgg" + flank, "a\xed\xa0\x80", false},
        {"an ID above U+10FFFF", flank + "ggacacacgg" + flank, "a\xf4\x90\x80\x80", false},
        {"an ID cut short", flank + "ggacacacgg" + flank, "a\xe2\x82", false},
    };
    for (const eh_case& c : cases) {
        const std::string got = lines(f, c.bases, {rec(c.start, 2, 3)}, c.id);
        if (c.kept)
            EXPECT_EQ(got, "  {\"LocusId\": \"" + c.id +
                               "_1002_1008_AC\", \"LocusStructure\": "
                               "\"(AC)*\", \"ReferenceRegion\": \"" +
                               c.id + ":1002-1008\", \"VariantType\": \"Repeat\"}")
                << c.what;
        else
            EXPECT_EQ(got, "") << c.what;
    }
    std::string log;
    f.append_end_log(log);
    EXPECT_NE(log.find(": 11 repeats left out (a record ID not in UTF-8 or with ':' or '-', "),
              std::string::npos)
        << log;
}

// Many repeats of one batch, sorted as the sorted outputs give them, over
// bases with n scattered: each repeat's flanks counted as the batch goes
// on give the loci that counting each flank anew gives.
TEST(Catalog, ExpansionHunterFlanksAcrossABatch) {
    std::mt19937_64 rng(7);
    // Single n at one base in 400, so that the two flanks' 2,000 bases
    // hold about as many as the most a locus may have; now and then a
    // long stretch without any.
    std::string bases;
    while (bases.size() < 400000) {
        if (rng() % 50000 == 0) bases += std::string(1 + rng() % 3000, 'c');
        bases += rng() % 400 == 0 ? 'n' : "acgt"[rng() % 4];
    }
    repeat_table table;
    for (std::int64_t start = 1 + static_cast<std::int64_t>(rng() % 50);
         start + 40 < static_cast<std::int64_t>(bases.size());
         start += 1 + static_cast<std::int64_t>(rng() % (rng() % 64 == 0 ? 5000 : 20))) {
        const std::int64_t length = 1 + static_cast<std::int64_t>(rng() % 3);
        for (int k = 0; k < 2; ++k)  // two repeats from one start, the shorter first
            table.push_back(rec(start, length, 2 + k + static_cast<std::int64_t>(rng() % 4), 1));
    }
    const std::string got = lines(eh_formatter(), bases, table, "r");
    std::string want;
    for (const repeat_record& r : table) {
        const std::int64_t start0 = r.start - 1, end = r.stop - 1;
        if (start0 < 1000 || end + 1000 > static_cast<std::int64_t>(bases.size())) continue;
        const auto n = std::count(bases.begin() + start0 - 1000, bases.begin() + start0, 'n') +
                       std::count(bases.begin() + end, bases.begin() + end + 1000, 'n');
        if (n > 5) continue;
        want += ':';
        want += std::to_string(start0);
        want += '-';
        want += std::to_string(end);
        want += "\"\n";
    }
    std::string regions;  // the regions of the loci written, in order
    for (std::size_t at = 0;
         (at = got.find("\"ReferenceRegion\": \"r", at)) != std::string::npos;) {
        const std::size_t from = at + 21, to = got.find('"', from) + 1;
        regions.append(got, from, to - from);
        regions += '\n';
        at = to;
    }
    EXPECT_FALSE(want.empty());
    EXPECT_TRUE(regions == want);
}

TEST(Catalog, JsonTextForAnyName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"chr1", "chr1"},
        {"a\"b\\c", "a\\\"b\\\\c"},
        {std::string("x\x01y\x7f", 4), "x\\u0001y\\u007f"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 as it is
        {"bad\xe9z", "bad\\u00e9z"},     // a stray byte as its character
        {"cut\xc3", "cut\\u00c3"},       // a sequence cut short
        // Forms of UTF-8 that a strict reader refuses, byte by byte.
        {"\xe0\x80\xaf", "\\u00e0\\u0080\\u00af"},             // overlong
        {"\xed\xa0\x80", "\\u00ed\\u00a0\\u0080"},             // a surrogate
        {"\xf4\x90\x80\x80", "\\u00f4\\u0090\\u0080\\u0080"},  // above U+10FFFF
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},              // U+10FFFF as it is
    };
    for (const auto& [name, want] : cases) {
        std::string out;
        append_json_text(out, name);
        EXPECT_EQ(out, want);
    }
}

}  // namespace
}  // namespace tandoscan
