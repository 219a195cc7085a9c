// Command-line options: turns the argument vector into the run settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output_kinds.h"

namespace tandoscan {

inline constexpr int MAX_REPSIZE = 1500;
inline constexpr std::size_t LABEL_CHARS = 10;

// A file the options ask for: its row of the table of outputs and the base
// name its own name begins with.
struct asked_output {
    const output_kind* kind = nullptr;
    std::string base_name;
    bool operator==(const asked_output&) const = default;
};

struct run_options {
    std::string dna_file;
    int range_start = 0;
    int range_end = 0;
    int min_num_reps = 0;
    int offset = 0;
    std::string chrom_label;
    std::string uchrom_label;
    std::string mchrom_label;
    // The files asked for, at most one entry a row, in the table's order.
    std::vector<asked_output> outputs;
    bool header_on = false;
    int threads = 0;          // 0: one per available core
    bool names_on = false;    // -names: the files name each record by its ID
    bool bgzip_on = false;    // -bgzip: the GFF3 file and BED catalogs compressed and indexed
    std::vector<int> copies;  // -copies: minimum copies of size i at i - 1, the last for larger
    int min_length = 0;       // -minlen: minimum repeat length in bases, 0 when not given
    bool quiet = false;       // -quiet: no progress lines on standard error
    int loci_gap = -1;        // -loci: the sorted files describe loci joined at this gap
    // The command line as a shell would take it back (the summary names
    // it); set by the caller of parse_options, not by the parse.
    std::string command_line;

    // Asks for every file of `option` ("-sql": the index and the flank
    // file) with `base_name`, each in its place; a file asked for again
    // takes the new name. An option that asks for no file asks for nothing.
    void ask(std::string_view option, const std::string& base_name);

    bool operator==(const run_options&) const = default;
};

// What the parse decided. With `go_on` the run starts (after `messages`,
// the echo lines, are written on stderr); otherwise the process writes
// `messages` and ends with `status`. `to_stdout` marks the --help and
// --version answers, which go to stdout with status 0.
struct parse_result {
    run_options options;
    bool go_on = false;
    int status = 0;
    bool to_stdout = false;
    std::string messages;
};

// Examines every argument, echoes each stored value and collects every
// error. Never exits and touches no stream: the caller writes `messages`.
parse_result parse_options(int argc, const char* const* argv);

// The minimum number of copies of unit size `size`: -minrep, or the
// -copies entry of that size (the last entry for larger sizes), raised to
// what -minlen asks for.
std::int64_t min_copies_of(const run_options& options, std::int64_t size);

// The arguments, each as append_shell_word (base/text.h) gives it,
// blank-separated.
std::string command_line_text(int argc, const char* const* argv);

// The options' literals, in the order they are tested. An element matches
// an option when it begins with the whole literal, so no literal may begin
// with another.
std::vector<std::string_view> option_literals();

}  // namespace tandoscan
