// The GFF3 annotation: its feature lines, its heads, and how a record's ID
// is escaped as a sequence ID and as an attribute value.
#include "format/gff_writer.h"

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
    std::string text;
    std::int64_t count = 0;
};

// The lines of one batch of the record `id` with these bases, after
// `before`, as the run's formatter makes them.
written write(const std::string& bases, const repeat_table& table, std::string_view id,
              std::string before = "") {
    sequence_buffer seq;
    assign_bases(seq, bases);
    const gff_formatter gff;
    written out{std::move(before)};
    std::vector<entry_mark> marks;
    out.count = gff.append_batch(table, {"name", seq.data(), seq.size(), id}, out.text, marks);
    EXPECT_TRUE(marks.empty());
    return out;
}

TEST(GffWriter, TypeByPeriod) {
    const std::vector<std::pair<std::int64_t, std::string_view>> cases = {
        {1, "monomeric_repeat"}, {2, "microsatellite"}, {10, "microsatellite"},
        {11, "minisatellite"},   {40, "minisatellite"}, {41, "tandem_repeat"},
        {1000, "tandem_repeat"},
    };
    for (const auto& [period, type] : cases) EXPECT_EQ(gff_type(period), type) << period;
}

// A sequence ID keeps letters, digits and . : ^ * $ @ ! + _ ? - | only; an
// attribute value escapes ; = & , % and the control bytes only, and keeps
// the bytes of UTF-8 as they are. Escapes are upper-case hex.
TEST(GffWriter, EscapesOfIdsAndValues) {
    struct escape_case {
        std::string text, seqid, value;
    };
    const std::vector<escape_case> cases = {
        {"chr1", "chr1", "chr1"},
        {"", "", ""},
        {".:^*$@!+_?-|", ".:^*$@!+_?-|", ".:^*$@!+_?-|"},
        {"chr 1", "chr%201", "chr 1"},
        {"a;b=c&d,e%f", "a%3Bb%3Dc%26d%2Ce%25f", "a%3Bb%3Dc%26d%2Ce%25f"},
        {"x\ty\n", "x%09y%0A", "x%09y%0A"},
        {std::string("a\0b", 3), "a%00b", "a%00b"},
        {"\x1f\x7f", "%1F%7F", "%1F%7F"},
        {"chr#1/2~[]", "chr%231%2F2%7E%5B%5D", "chr#1/2~[]"},
        {"\xc3\xa9t\xc3\xa9", "%C3%A9t%C3%A9", "\xc3\xa9t\xc3\xa9"},
    };
    for (const escape_case& c : cases) {
        std::string seqid = "[", value = "[";
        append_gff_seqid(seqid, c.text);
        append_gff_value(value, c.text);
        EXPECT_EQ(seqid, "[" + c.seqid) << c.text;
        EXPECT_EQ(value, "[" + c.value) << c.text;
    }
}

// Every unit size of a record in one batch, in start order, one dropped:
// 1-based inclusive ends, the unit as read from the repeat's first base
// beside its canonical motif (tg is ac's), the key with the unit text.
TEST(GffWriter, FeatureLinesByHand) {
    const std::string bases =
        "aaaaa"
        "tgtgtg"
        "acgacg"
        "tt";
    const written out = write(bases, {rec(1, 1, 5), rec(2, 2, 2, -1), rec(6, 2, 3), rec(12, 3, 2)},
                              "chr1", "before\n");
    EXPECT_EQ(out.count, 3);
    EXPECT_EQ(out.text,
              "before\n"
              "chr1\ttandoscan\tmonomeric_repeat\t1\t5\t.\t+\t.\tID=chr1_1_a_5;rpt_type=tandem;"
              "rpt_unit_seq=a;canonical_motif=a;copies=5;period=1\n"
              "chr1\ttandoscan\tmicrosatellite\t6\t11\t.\t+\t.\tID=chr1_6_gt_3;rpt_type=tandem;"
              "rpt_unit_seq=tg;canonical_motif=ac;copies=3;period=2\n"
              "chr1\ttandoscan\tmicrosatellite\t12\t17\t.\t+\t.\tID=chr1_12_cga_2;rpt_type=tandem;"
              "rpt_unit_seq=acg;canonical_motif=acg;copies=2;period=3\n");
}

// From 17 bases on the key holds the unit's length, the attributes still
// the whole unit. An ID to escape is escaped one way in the first column
// and the other in the key, however long it grows.
TEST(GffWriter, LongUnitsAndEscapedIds) {
    const std::string u17 = std::string(16, 'a') + "c";
    EXPECT_EQ(write(u17 + u17, {rec(1, 17, 2)}, "chr1").text,
              "chr1\ttandoscan\tminisatellite\t1\t34\t.\t+\t.\tID=chr1_1_17_2;rpt_type=tandem;"
              "rpt_unit_seq=" +
                  u17 + ";canonical_motif=" + u17 + ";copies=2;period=17\n");

    EXPECT_EQ(write("acacacac", {rec(1, 2, 4)}, "chr 1;x").text,
              "chr%201%3Bx\ttandoscan\tmicrosatellite\t1\t8\t.\t+\t.\tID=chr 1%3Bx_1_ca_4;"
              "rpt_type=tandem;rpt_unit_seq=ac;canonical_motif=ac;copies=4;period=2\n");

    const std::string id(300, ';');
    std::string escaped;
    for (int i = 0; i < 300; ++i) escaped += "%3B";
    std::string want;
    for (std::int64_t start : {1, 3})
        want += escaped + "\ttandoscan\tmicrosatellite\t" + std::to_string(start) + "\t" +
                std::to_string(start + 5) + "\t.\t+\t.\tID=" + escaped + "_" +
                std::to_string(start) +
                "_ca_3;rpt_type=tandem;rpt_unit_seq=ac;"
                "canonical_motif=ac;copies=3;period=2\n";
    EXPECT_EQ(write("acacacac", {rec(1, 2, 3), rec(3, 2, 3)}, id).text, want);
}

// The file's first line, then the list of records with features, each
// by its escaped ID and its length.
TEST(GffWriter, HeadLines) {
    const gff_formatter gff;
    std::string head;
    gff.append_head(head);
    EXPECT_EQ(head, "##gff-version 3\n");
    const gff_record_list list;
    EXPECT_TRUE(list.lists_records());
    std::string record_head = "##gff-version 3\n";
    list.append_record_head(record_head, {"name", "", 8, "chr 1;x"});
    list.append_record_head(record_head, {"name", "", 123456789012, "chr2"});
    EXPECT_EQ(record_head,
              "##gff-version 3\n"
              "##sequence-region chr%201%3Bx 1 8\n"
              "##sequence-region chr2 1 123456789012\n");
}

TEST(GffWriter, NothingKeptWritesNothing) {
    for (const repeat_table& table :
         {repeat_table{}, repeat_table{rec(1, 2, 4, -1), rec(3, 2, 3, -1)}}) {
        const written out = write("acacacac", table, "chr1", "before\n");
        EXPECT_EQ(out.count, 0);
        EXPECT_EQ(out.text, "before\n");
    }
}

}  // namespace
}  // namespace tandoscan
