// The table of output files: a row for each kind of file the options can
// ask for, saying all the program knows of it apart from its writer. The
// option parser reads its option and checks, --help its line, make_outputs
// how to name, open and fill it, and the rule of IDs whether it names
// records by them. Adding a format is a writer and one row of the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "cli/tabix_kind.h"

namespace tandoscan {

class formatter;
class text_sink;
struct record_label;
struct run_options;

// The label a file names its records by, unless -names names them by
// their IDs. -chrom gives the other two when they are not given.
enum class label_source : std::uint8_t {
    none,    // no label: records named by their IDs, or not named at all
    chrom,   // -chrom
    uchrom,  // -uchrom
    mchrom,  // -mchrom
};

// Where --help describes a file: in the usage text, whose words for the
// oldest files are its own, or in a line of the further options made from
// the row, after -names, among the catalogs or after them.
enum class help_place : std::uint8_t { in_usage, after_names, among_catalogs, after_catalogs };

// The formatter of a file that is the `at`-th output of the run's list,
// its records named by `label`.
using make_formatter = std::unique_ptr<formatter> (*)(const run_options& options,
                                                      const record_label& label, std::size_t at);

// The sink of such a file: what its writing side does beyond writing its
// text (null: nothing).
using make_sink = std::unique_ptr<text_sink> (*)(const run_options& options,
                                                 const record_label& label, std::size_t at);

struct output_kind {
    // The option that asks for the file with its base name, matched by
    // prefix. Rows that share an option are adjacent and made together.
    std::string_view option = {};
    std::string_view suffix = {};  // the file is named BASE followed by this: "_tnd.gff3"
    std::string_view what = {};    // how its open failure names the file: "GFF3 file"
    label_source label = label_source::none;
    bool names_by_id = false;  // records named by their IDs, which must be there and unique
    bool whole = false;        // written under a temporary name, renamed into place once complete
    tabix_kind index = tabix_kind::none;  // with -bgzip: compressed (.gz), indexed so
    bool dates_the_run = false;           // the run's date line follows its opening
    // A base name that can name no files (empty, -, a directory, or among
    // the system's devices) is refused; the oldest files take any.
    bool base_checked = false;
    help_place help = help_place::in_usage;
    std::string_view about = {};  // --help's words on the file, after its name
    make_formatter make = nullptr;
    make_sink sink = nullptr;
};

// Every row, in the order the files are opened and written, after the
// report on standard output (which no option asks for).
std::span<const output_kind> output_kinds();

}  // namespace tandoscan
