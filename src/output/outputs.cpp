#include "output/outputs.h"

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

namespace tandoscan {

std::vector<output> make_outputs(const run_options& o) {
    std::vector<output> list;
    // The files beyond the report and the index, flank, feature and BED
    // files (which are created or emptied as they are opened) appear whole.
    auto add = [&](std::string path, std::string what, std::unique_ptr<formatter> format,
                   bool whole = false, tabix_kind index = tabix_kind::none) {
        output out;
        if (index != tabix_kind::none && o.bgzip_on) {
            path += ".gz";
            out.index = index;
        }
        out.path = std::move(path);
        out.what = std::move(what);
        out.format = std::move(format);
        out.whole = whole;
        list.push_back(std::move(out));
    };
    constexpr bool WHOLE = true;
    auto label = [&](const std::string& fixed) { return record_label{fixed, o.names_on}; };
    add("", "standard output", std::make_unique<report_formatter>());
    if (o.sql_on) {
        add(o.sql_basename + "_tnd.idx", "sql_ndx_list file",
            std::make_unique<index_formatter>(label(o.chrom_label), list.size() + 1));
        add(o.sql_basename + "_tnd.tfa", "sql_fasta file",
            std::make_unique<flank_formatter>(label(o.chrom_label)));
        list.back().dates_the_run = true;
    }
    if (o.morv_on)
        add(o.morv_basename + "_tnd.feature", "MORV Database input file",
            std::make_unique<feature_formatter>(label(o.mchrom_label)));
    if (o.ucsc_on)
        add(o.ucsc_basename + "_tnd.bed", "UCSC Database input file",
            std::make_unique<bed_formatter>(label(o.uchrom_label), o.offset, o.header_on));
    if (o.gff_on)
        add(o.gff_basename + "_tnd.gff3", "GFF3 file", std::make_unique<gff_formatter>(), WHOLE,
            tabix_kind::gff);
    if (o.trgt_on)
        add(o.trgt_basename + "_tnd.trgt.bed", "TRGT catalog", std::make_unique<trgt_formatter>(),
            WHOLE, tabix_kind::bed);
    if (o.hipstr_on)
        add(o.hipstr_basename + "_tnd.hipstr.bed", "HipSTR catalog",
            std::make_unique<hipstr_formatter>(), WHOLE, tabix_kind::one_based);
    if (o.gangstr_on)
        add(o.gangstr_basename + "_tnd.gangstr.bed", "GangSTR catalog",
            std::make_unique<gangstr_formatter>(), WHOLE, tabix_kind::one_based);
    if (o.eh_on)
        add(o.eh_basename + "_tnd.eh.json", "ExpansionHunter catalog",
            std::make_unique<eh_formatter>(), WHOLE);
    if (o.stats_on)
        add(o.stats_basename + "_tnd.stats.tsv", "summary file", std::make_unique<stats_formatter>(),
            WHOLE);
    return list;
}

bool names_records_by_id(const run_options& o) {
    return o.names_on || o.gff_on || o.trgt_on || o.hipstr_on || o.gangstr_on || o.eh_on;
}

format_plan plan_formats(const std::vector<output>& outputs) {
    format_plan plan;
    for (const output& out : outputs) plan.formatters.push_back(out.format.get());
    return plan;
}

}  // namespace tandoscan
