/*
 * Keeps one table with a row per kind of output file, and the small factory functions its rows
 * point to. A row holds plain data (option, suffix, label, help words) and two function pointers:
 * `make` builds the formatter, and `sink`, null where the row leaves it out, builds what the
 * writing side does beyond writing text. The factories share one signature, so a caller can go
 * through the rows without knowing the formats. Row order is file order, and the index row relies
 * on the flank row coming right after it.
 */
#include "cli/output_kinds.h"

#include "cli/options.h"
#include "format/bed_writer.h"
#include "format/eh_writer.h"
#include "format/feature_writer.h"
#include "format/flank_writer.h"
#include "format/gangstr_writer.h"
#include "format/gff_writer.h"
#include "format/hipstr_writer.h"
#include "format/index_writer.h"
#include "format/longtr_writer.h"
#include "format/stats_writer.h"
#include "format/trgt_writer.h"

namespace tandoscan {

namespace {

// The index points into the flank file, which the same option asks for
// and which comes next in the list.
std::unique_ptr<text_sink> make_index_sink(const run_options&, const record_label& label,
                                           std::size_t at) {
    // `at` counts the outputs asked for, not the table's rows: with the index as output 0 the sink
    // is given 1. A row put between the two -sql rows would make it point at the wrong file.
    return std::make_unique<index_sink>(label, at + 1);
}

std::unique_ptr<formatter> make_flank(const run_options&, const record_label& label, std::size_t) {
    return std::make_unique<flank_formatter>(label);
}

std::unique_ptr<formatter> make_feature(const run_options&, const record_label& label,
                                        std::size_t) {
    return std::make_unique<feature_formatter>(label);
}

std::unique_ptr<formatter> make_bed(const run_options& o, const record_label& label, std::size_t) {
    return std::make_unique<bed_formatter>(label, o.offset, o.header_on);
}

// With -header, a BED file naming its records by their IDs opens the
// browser at the first record.
std::unique_ptr<text_sink> make_bed_sink(const run_options& o, const record_label& label,
                                         std::size_t) {
    // A null sink means nothing is done beyond writing the text. With -header but a fixed label
    // there is no sink either; the header flag then reaches the writer through make_bed alone.
    if (!o.header_on || !label.by_id) return nullptr;
    return std::make_unique<bed_head_sink>(o.offset);
}

std::unique_ptr<text_sink> make_eh_sink(const run_options&, const record_label&, std::size_t) {
    return std::make_unique<separator_sink>(EH_SEPARATOR);
}

// The formatters and sinks that need nothing of the settings.
template <class F>
std::unique_ptr<formatter> make_plain(const run_options&, const record_label&, std::size_t) {
    // The parameters are unnamed because F is built without arguments; they are there so that the
    // instantiation fits make_formatter and can stand in a row.
    return std::make_unique<F>();
}

// A sorted output's formatter: of repeats, or with -loci of loci.
template <class F, class L>
std::unique_ptr<formatter> make_sorted(const run_options& o, const record_label&, std::size_t) {
    // The test is >= 0 because a gap of 0 is a valid request (join touching or overlapping
    // repeats); -1 stands for no -loci.
    if (o.loci_gap >= 0) return std::make_unique<L>();
    return std::make_unique<F>();
}

// The GFF3 file's head lists its records, so that it is made at the end
// from a body kept aside. A file of loci is written as it is made, without
// that list: twice the size of one of repeats, it would be written twice.
std::unique_ptr<text_sink> make_gff_sink(const run_options& o, const record_label&, std::size_t) {
    // This test has to agree with the one in make_sorted: the record list goes with gff_formatter,
    // and gff_locus_formatter runs without a sink.
    if (o.loci_gap >= 0) return nullptr;
    return std::make_unique<gff_record_list>();
}

// The summary's head names the run: its command line and parameters.
std::unique_ptr<text_sink> make_stats_sink(const run_options& o, const record_label&, std::size_t) {
    stats_run run;
    run.command_line = o.command_line;
    run.input = o.dna_file;
    run.size_lo = o.range_start;
    run.size_hi = o.range_end;
    // One entry per unit size, so the entry for a size is at size - range_start: a range of 2 to 4
    // gives entries 0, 1 and 2. The 64-bit counter can step past range_end even when that is the
    // largest int.
    for (std::int64_t size = o.range_start; size <= o.range_end; ++size)
        run.min_copies.push_back(min_copies_of(o, size));
    run.min_length = o.min_length;
    run.loci_gap = o.loci_gap;
    std::string head;
    append_stats_head(head, run);
    return std::make_unique<stats_sink>(o.loci_gap >= 0, std::move(head));
}

template <class S>
std::unique_ptr<text_sink> make_plain_sink(const run_options&, const record_label&, std::size_t) {
    return std::make_unique<S>();
}

// Fields a row leaves out take the defaults of output_kind: no label, no index, a null sink, and
// help in the usage text, so append_files lists no line for the first four rows. The -eh and
// -stats rows set no index and so stay uncompressed under -bgzip. Options are matched by prefix,
// so a new one may not begin with an existing one, nor the other way round.
constexpr output_kind KINDS[] = {
    {.option = "-sql",
     .suffix = "_tnd.idx",
     .what = "sql_ndx_list file",
     .label = label_source::chrom,
     .make = make_plain<index_formatter>,
     .sink = make_index_sink},
    {.option = "-sql",
     .suffix = "_tnd.tfa",
     .what = "sql_fasta file",
     .label = label_source::chrom,
     .dates_the_run = true,
     .make = make_flank},
    {.option = "-morv",
     .suffix = "_tnd.feature",
     .what = "MORV Database input file",
     .label = label_source::mchrom,
     .make = make_feature},
    {.option = "-ucsc",
     .suffix = "_tnd.bed",
     .what = "UCSC Database input file",
     .label = label_source::uchrom,
     .make = make_bed,
     .sink = make_bed_sink},
    {.option = "-gff",
     .suffix = "_tnd.gff3",
     .what = "GFF3 file",
     .names_by_id = true,
     .whole = true,
     .index = tabix_kind::gff,
     .base_checked = true,
     .help = help_place::after_names,
     .about = "GFF3 features of every record, sorted by position",
     .make = make_sorted<gff_formatter, gff_locus_formatter>,
     .sink = make_gff_sink},
    {.option = "-trgt",
     .suffix = "_tnd.trgt.bed",
     .what = "TRGT catalog",
     .names_by_id = true,
     .whole = true,
     .index = tabix_kind::bed,
     .base_checked = true,
     .help = help_place::among_catalogs,
     .about = "a TRGT repeat catalog",
     .make = make_sorted<trgt_formatter, trgt_locus_formatter>},
    {.option = "-hipstr",
     .suffix = "_tnd.hipstr.bed",
     .what = "HipSTR catalog",
     .names_by_id = true,
     .whole = true,
     .index = tabix_kind::one_based,
     .base_checked = true,
     .help = help_place::among_catalogs,
     .about = "a HipSTR region file",
     .make = make_sorted<hipstr_formatter, hipstr_locus_formatter>},
    {.option = "-longtr",
     .suffix = "_tnd.longtr.bed",
     .what = "LongTR catalog",
     .names_by_id = true,
     .whole = true,
     .index = tabix_kind::one_based,
     .base_checked = true,
     .help = help_place::among_catalogs,
     .about = "a LongTR region file",
     .make = make_sorted<longtr_formatter, longtr_locus_formatter>},
    {.option = "-gangstr",
     .suffix = "_tnd.gangstr.bed",
     .what = "GangSTR catalog",
     .names_by_id = true,
     .whole = true,
     .index = tabix_kind::one_based,
     .base_checked = true,
     .help = help_place::among_catalogs,
     .about = "a GangSTR region file",
     .make = make_sorted<gangstr_formatter, gangstr_locus_formatter>},
    {.option = "-eh",
     .suffix = "_tnd.eh.json",
     .what = "ExpansionHunter catalog",
     .names_by_id = true,
     .whole = true,
     .base_checked = true,
     .help = help_place::among_catalogs,
     .about = "an ExpansionHunter variant catalog",
     .make = make_sorted<eh_formatter, eh_locus_formatter>,
     .sink = make_eh_sink},
    {.option = "-stats",
     .suffix = "_tnd.stats.tsv",
     .what = "summary file",
     .whole = true,
     .base_checked = true,
     .help = help_place::after_catalogs,
     .about = "repeats per unit length and motif",
     .make = make_sorted<stats_formatter, stats_locus_formatter>,
     .sink = make_stats_sink},
};

}  // namespace

// The array has static storage, so the span and pointers to its rows, such as asked_output::kind,
// stay valid for the whole run and can be compared to tell rows apart.
std::span<const output_kind> output_kinds() { return KINDS; }

}  // namespace tandoscan
