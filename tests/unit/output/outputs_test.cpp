// The run's list of outputs as the table of outputs makes it: which files,
// in which order, under which names, made how, and which of them name
// records by their IDs.
#include "output/outputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "format/bed_writer.h"
#include "format/eh_writer.h"
#include "format/feature_writer.h"
#include "format/flank_writer.h"
#include "format/gangstr_writer.h"
#include "format/gff_writer.h"
#include "format/hipstr_writer.h"
#include "format/index_writer.h"
#include "format/report_writer.h"
#include "format/stats_writer.h"
#include "format/trgt_writer.h"
#include "input/sequence.h"
#include "sequence_support.h"

namespace tandoscan {
namespace {

using testing_support::assign_bases;

// Every option that asks for files, each asked for with base name "b".
const std::vector<const char*> EVERY_OPTION = {"-stats", "-eh",   "-gangstr", "-hipstr", "-trgt",
                                               "-gff",   "-ucsc", "-morv",    "-sql"};

run_options asking(const std::vector<const char*>& options) {
    run_options o;
    for (const char* option : options) o.ask(option, "b");
    return o;
}

// What an output of the list is, as the driver takes it.
struct expected_output {
    std::string path;
    std::string what;
    std::type_index format;
    bool whole;
    bool dates_the_run;
    tabix_kind index;
};

void expect_outputs(const std::vector<output>& got, const std::vector<expected_output>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].path.empty() ? "standard output" : want[i].path);
        EXPECT_EQ(got[i].path, want[i].path);
        EXPECT_EQ(got[i].what, want[i].what);
        ASSERT_NE(got[i].format, nullptr);
        const formatter& made = *got[i].format;
        EXPECT_EQ(std::type_index(typeid(made)), want[i].format);
        EXPECT_EQ(got[i].whole, want[i].whole);
        EXPECT_EQ(got[i].dates_the_run, want[i].dates_the_run);
        EXPECT_EQ(got[i].index, want[i].index);
    }
}

// The files in the order they are opened and written, whatever the order
// they were asked for in; the files beyond the report and the four oldest
// made whole; the date line after the flank file's opening.
TEST(Outputs, EveryFileInItsPlace) {
    const tabix_kind none = tabix_kind::none;
    expect_outputs(
        make_outputs(asking(EVERY_OPTION)),
        {{"", "standard output", typeid(report_formatter), false, false, none},
         {"b_tnd.idx", "sql_ndx_list file", typeid(index_formatter), false, false, none},
         {"b_tnd.tfa", "sql_fasta file", typeid(flank_formatter), false, true, none},
         {"b_tnd.feature", "MORV Database input file", typeid(feature_formatter), false, false,
          none},
         {"b_tnd.bed", "UCSC Database input file", typeid(bed_formatter), false, false, none},
         {"b_tnd.gff3", "GFF3 file", typeid(gff_formatter), true, false, none},
         {"b_tnd.trgt.bed", "TRGT catalog", typeid(trgt_formatter), true, false, none},
         {"b_tnd.hipstr.bed", "HipSTR catalog", typeid(hipstr_formatter), true, false, none},
         {"b_tnd.gangstr.bed", "GangSTR catalog", typeid(gangstr_formatter), true, false, none},
         {"b_tnd.eh.json", "ExpansionHunter catalog", typeid(eh_formatter), true, false, none},
         {"b_tnd.stats.tsv", "summary file", typeid(stats_formatter), true, false, none}});
}

// With -bgzip the GFF3 file and the three BED catalogs are compressed and
// indexed as their lines name regions; the other files stay as they are.
TEST(Outputs, BgzipCompressesTheGffFileAndTheBedCatalogs) {
    run_options o = asking(EVERY_OPTION);
    o.bgzip_on = true;
    const std::vector<output> list = make_outputs(o);
    std::vector<std::string> paths;
    std::vector<tabix_kind> kinds;
    for (const output& out : list) {
        paths.push_back(out.path);
        kinds.push_back(out.index);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"", "b_tnd.idx", "b_tnd.tfa", "b_tnd.feature",
                                               "b_tnd.bed", "b_tnd.gff3.gz", "b_tnd.trgt.bed.gz",
                                               "b_tnd.hipstr.bed.gz", "b_tnd.gangstr.bed.gz",
                                               "b_tnd.eh.json", "b_tnd.stats.tsv"}));
    const tabix_kind none = tabix_kind::none, one_based = tabix_kind::one_based;
    EXPECT_EQ(kinds, (std::vector<tabix_kind>{none, none, none, none, none, tabix_kind::gff,
                                              tabix_kind::bed, one_based, one_based, none, none}));
}

// The base names as given, each file its own; an entry list out of the
// table's order (not made by ask) still gives the table's order.
TEST(Outputs, EachFileUnderItsOwnBaseName) {
    run_options o = asking({"-sql", "-gff"});
    o.ask("-eh", "dir/e");
    o.ask("-gff", "");
    o.ask("-ucsc", "u.x");
    std::vector<std::string> paths;
    for (const output& out : make_outputs(o)) paths.push_back(out.path);
    const std::vector<std::string> want{"",          "b_tnd.idx",        "b_tnd.tfa", "u.x_tnd.bed",
                                        "_tnd.gff3", "dir/e_tnd.eh.json"};
    EXPECT_EQ(paths, want);

    std::reverse(o.outputs.begin(), o.outputs.end());
    paths.clear();
    for (const output& out : make_outputs(o)) paths.push_back(out.path);
    EXPECT_EQ(paths, want);
}

// The report alone when no file is asked for.
TEST(Outputs, TheReportAlone) {
    const std::vector<output> list = make_outputs(run_options{});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, "");
    const formatter& made = *list[0].format;
    EXPECT_EQ(std::type_index(typeid(made)), std::type_index(typeid(report_formatter)));
}

// Each older file names its records by its own label, or by their IDs
// with -names; the index points into the flank file, and the BED file
// takes the offset and -header.
TEST(Outputs, LabelsOffsetAndTheIndexSource) {
    sequence_buffer seq;
    assign_bases(seq, "acacacacgg");
    const record_view record{"rec", seq.data(), seq.size(), "id9"};
    const repeat_table repeats{{1, 2, 4, 9, 0}};
    for (bool names : {false, true}) {
        SCOPED_TRACE(names ? "-names" : "labels");
        run_options o = asking({"-sql", "-morv", "-ucsc"});
        o.chrom_label = "cc";
        o.uchrom_label = "uu";
        o.mchrom_label = "mm";
        o.offset = 1000;
        o.header_on = true;
        o.names_on = names;
        const std::vector<output> list = make_outputs(o);
        ASSERT_EQ(list.size(), 5u);
        std::vector<std::string> texts(list.size());
        std::vector<entry_mark> marks;
        for (std::size_t i = 1; i < list.size(); ++i) {
            std::vector<entry_mark> own;
            list[i].format->append_batch(repeats, record, texts[i], own);
            if (!own.empty()) marks = own;
        }
        const text_sink& index = *list[1].sink;
        ASSERT_TRUE(index.derived());
        ASSERT_EQ(index.source(), 2u);
        index.derive(texts[1], record, texts[2], marks, 0);

        const auto has = [](const std::string& text, const std::string& word) {
            return text.find(word) != std::string::npos;
        };
        const std::string chrom = names ? "id9" : "cc", mchrom = names ? "id9" : "mm",
                          uchrom = names ? "id9" : "uu";
        const std::vector<std::string> want{"", chrom, chrom, mchrom, uchrom};
        for (std::size_t i = 1; i < list.size(); ++i) {
            SCOPED_TRACE(list[i].path);
            EXPECT_TRUE(has(texts[i], want[i])) << texts[i];
            for (const char* other : {"cc", "uu", "mm"})
                if (other != want[i]) {
                    EXPECT_FALSE(has(texts[i], other)) << texts[i];
                }
        }
        EXPECT_TRUE(has(texts[4], "\t1000\t1008\t")) << texts[4];  // shifted by the offset
        // The BED head names the first record when records go by their IDs.
        std::string head;
        if (names) {
            ASSERT_TRUE(list[4].sink->head_waits_for_record());
            list[4].sink->append_first_head(head, &record);
        } else {
            EXPECT_FALSE(list[4].sink->head_waits_for_record());
            list[4].format->append_head(head);
        }
        EXPECT_TRUE(has(head, "browser position " + uchrom)) << head;
    }
}

TEST(Outputs, WhichNameRecordsByTheirIds) {
    struct id_case {
        std::vector<const char*> options;
        bool names;
        bool by_id;
    };
    const std::vector<id_case> cases = {
        {{}, false, false},
        {{"-sql", "-morv", "-ucsc", "-stats"}, false, false},
        {{"-sql", "-morv", "-ucsc", "-stats"}, true, true},
        {{}, true, true},
        {{"-gff"}, false, true},
        {{"-trgt"}, false, true},
        {{"-hipstr"}, false, true},
        {{"-gangstr"}, false, true},
        {{"-eh"}, false, true},
        {{"-sql", "-stats", "-eh"}, false, true},
    };
    for (const id_case& c : cases) {
        run_options o = asking(c.options);
        o.names_on = c.names;
        std::string what = c.names ? "-names" : "";
        for (const char* option : c.options) what += std::string(" ") + option;
        EXPECT_EQ(names_records_by_id(o), c.by_id) << what;
    }
}

}  // namespace
}  // namespace tandoscan
