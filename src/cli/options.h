// Command-line options: turns the argument vector into the run settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tandoscan {

inline constexpr int MAX_REPSIZE = 1500;
inline constexpr std::size_t LABEL_CHARS = 10;

struct run_options {
    std::string dna_file;
    int range_start = 0;
    int range_end = 0;
    int min_num_reps = 0;
    int offset = 0;
    std::string chrom_label;
    std::string uchrom_label;
    std::string mchrom_label;
    std::string sql_basename;
    std::string ucsc_basename;
    std::string morv_basename;
    bool sql_on = false;
    bool ucsc_on = false;
    bool morv_on = false;
    bool header_on = false;
    int threads = 0;  // 0: one per available core
    bool names_on = false;  // -names: the files name each record by its ID
    std::string gff_basename;
    bool gff_on = false;
    bool bgzip_on = false;  // -bgzip: the GFF3 file and BED catalogs compressed and indexed
    std::string trgt_basename, hipstr_basename, gangstr_basename, eh_basename, stats_basename;
    bool trgt_on = false, hipstr_on = false, gangstr_on = false, eh_on = false, stats_on = false;
    std::vector<int> copies;  // -copies: minimum copies of size i at i - 1, the last for larger
    int min_length = 0;       // -minlen: minimum repeat length in bases, 0 when not given
    bool quiet = false;       // -quiet: no progress lines on standard error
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

// The options' literals, in the order they are tested. An element matches
// an option when it begins with the whole literal, so no literal may begin
// with another.
std::vector<std::string_view> option_literals();

}  // namespace tandoscan
