/*
 * Turns the run's options into the list of outputs. make_outputs puts the report first, then walks
 * the table of output kinds and adds an entry with its path, formatter and sink for each kind
 * asked for; the entries' files are left unopened. plan_formats borrows the formatters from that
 * list by pointer, so the list must outlive the plan.
 */
#include "output/outputs.h"

#include <algorithm>

#include "format/report_writer.h"

namespace tandoscan {

namespace {

// The label a file names its records by, when not by their IDs.
std::string_view label_text(const run_options& o, label_source label) {
    switch (label) {
        case label_source::none: return {};
        case label_source::chrom: return o.chrom_label;
        case label_source::uchrom: return o.uchrom_label;
        case label_source::mchrom: return o.mchrom_label;
    }
    return {};
}

}  // namespace

std::vector<output> make_outputs(const run_options& o) {
    std::vector<output> list;
    output report;
    report.what = "standard output";
    report.format = std::make_unique<report_formatter>();
    report.sink = std::make_unique<text_sink>();
    list.push_back(std::move(report));
    // The table's order whatever the order of the entries.
    for (const output_kind& kind : output_kinds()) {
        // Kinds are matched by address, so an entry must point into this same table; of two
        // entries for one kind the first is taken.
        const auto asked = std::find_if(o.outputs.begin(), o.outputs.end(),
                                        [&kind](const asked_output& a) { return a.kind == &kind; });
        if (asked == o.outputs.end()) continue;
        output out;
        out.path = asked->base_name;
        out.path += kind.suffix;
        if (kind.index != tabix_kind::none && o.bgzip_on) {
            out.path += ".gz";
            out.index = kind.index;
        }
        out.what = kind.what;
        const record_label label{std::string(label_text(o, kind.label)), o.names_on};
        // The size before the push is the place this output will take: the report holds 0, so the
        // first file added is told 1.
        out.format = kind.make(o, label, list.size());
        if (kind.sink != nullptr) out.sink = kind.sink(o, label, list.size());
        out.dates_the_run = kind.dates_the_run;
        out.whole = kind.whole;
        if (!out.sink) out.sink = std::make_unique<text_sink>();
        list.push_back(std::move(out));
    }
    return list;
}

bool names_records_by_id(const run_options& o) {
    return o.names_on || std::any_of(o.outputs.begin(), o.outputs.end(),
                                     [](const asked_output& a) { return a.kind->names_by_id; });
}

format_plan plan_formats(const std::vector<output>& outputs) {
    format_plan plan;
    for (const output& out : outputs) plan.formatters.push_back(out.format.get());
    return plan;
}

}  // namespace tandoscan
