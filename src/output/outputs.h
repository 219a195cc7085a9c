// The run's list of outputs: each a file, the name its messages give, and
// the formatter that fills it. The driver opens, checks, writes, flushes
// and closes the list; a pass asks every formatter of it for its lines.
// What each file is comes from the table of outputs (output_kinds.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/options.h"
#include "format/formatter.h"
#include "format/sink.h"
#include "output/bgzf_writer.h"
#include "output/output_file.h"
#include "output/staged_file.h"
#include "format/format_plan.h"

namespace tandoscan {

struct output {
    std::string path;  // empty for standard output
    std::string what;  // how the open failure names it: "sql_ndx_list file"
    std::unique_ptr<formatter> format;
    std::unique_ptr<text_sink> sink;  // what its writing does beyond writing the text (never null)
    output_file file;                 // where the parts go
    // A file whose head lists its records: `file` is then an unnamed
    // scratch file, and the named one is made from head and body at the end.
    output_file named;
    // Its list of records, in pieces of about 1 MiB: one text of a
    // million records' lines would be copied whole each time it grew.
    std::vector<std::string> record_heads;
    bool has_parts = false;      // some part's text is written (for a separator)
    bool dates_the_run = false;  // the run's date line follows its opening
    // Made whole or not at all: written under a temporary name (`staged`)
    // and renamed into place once complete.
    bool whole = false;
    staged_file staged;
    // With -bgzip: the text goes to a scratch file (`file`, or `named` for
    // a file whose head lists its records), compressed into `staged` and
    // indexed as this kind says once complete.
    tabix_kind index = tabix_kind::none;
};

// The report on standard output first, then every file the options ask
// for, in the order of the table of outputs, which is the order they are
// opened and written: index, flank, feature, BED, GFF3, the TRGT, HipSTR,
// GangSTR and ExpansionHunter catalogs, the summary. Standard output is
// given its file by the caller.
std::vector<output> make_outputs(const run_options& options);

// Whether some output names records by their IDs, which must then be
// there and unique.
bool names_records_by_id(const run_options& options);

// The formatters of `outputs`, in the same order.
format_plan plan_formats(const std::vector<output>& outputs);

}  // namespace tandoscan
