/*
 * Builds the run's list of outputs, standard output first and then the files the options ask for,
 * and a plan that points at their formatters.
 */
#include "outputs.h"

#include "bed_writer.h"
#include "feature_writer.h"
#include "flank_writer.h"
#include "index_writer.h"
#include "report_writer.h"

namespace tandoscan {

std::vector<output> make_outputs(const run_options& o) {
    std::vector<output> list;
    auto add = [&](std::string path, std::string what, std::unique_ptr<formatter> format) {
        list.push_back({std::move(path), std::move(what), std::move(format), {}, false});
    };
    add("", "standard output", std::make_unique<report_formatter>());
    if (o.sql_on) {
        // The index formatter gets the list position of the flank output added next: with only
        // standard output in the list, size() is 1 and the flank file lands at 2.
        add(o.sql_basename + "_tnd.idx", "sql_ndx_list file",
            std::make_unique<index_formatter>(o.chrom_label, list.size() + 1));
        add(o.sql_basename + "_tnd.tfa", "sql_fasta file",
            std::make_unique<flank_formatter>(o.chrom_label));
        list.back().dates_the_run = true;
    }
    if (o.morv_on)
        add(o.morv_basename + "_tnd.feature", "MORV Database input file",
            std::make_unique<feature_formatter>(o.mchrom_label));
    if (o.ucsc_on)
        add(o.ucsc_basename + "_tnd.bed", "UCSC Database input file",
            std::make_unique<bed_formatter>(o.uchrom_label, o.offset, o.header_on));
    return list;
}

// Holds plain pointers in list order: formatter i belongs to output i, and the outputs must
// outlive the plan.
format_plan plan_formats(const std::vector<output>& outputs) {
    format_plan plan;
    for (const output& out : outputs) plan.formatters.push_back(out.format.get());
    return plan;
}

}  // namespace tandoscan
