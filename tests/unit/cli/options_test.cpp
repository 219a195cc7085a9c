/*
 * Checks the command line parser by what it hands back: the message text byte for byte, the
 * settings, the exit status and whether the caller may go on. Two tables of cases, one of accepted
 * and one of refused lines, run through parse(), which builds an argument vector and calls
 * parse_options. Small helpers rebuild the expected messages, so a changed wording is mended in
 * one place. Later tests call parse_options directly where the program name or an empty vector
 * matters, and the last one has bash read back what command_line_text wrote.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/usage.h"
#include "cli/output_kinds.h"

namespace tandoscan {

// Settings as a failed comparison shows them.
void PrintTo(const run_options& o, std::ostream* os) {
    *os << "{seq " << o.dna_file << ", sizes " << o.range_start << "-" << o.range_end << ", minrep "
        << o.min_num_reps << ", offset " << o.offset << ", labels '" << o.chrom_label << "' '"
        << o.uchrom_label << "' '" << o.mchrom_label << "', files";
    // The kind is null when kind_of found no row, and a failed comparison still has to print, so
    // null is shown as (none) instead of being followed. A BED file with the base name out reads
    // out_tnd.bed.
    for (const asked_output& out : o.outputs)
        *os << " " << out.base_name << (out.kind != nullptr ? out.kind->suffix : "(none)");
    *os << ", copies";
    for (int c : o.copies) *os << " " << c;
    *os << ", minlen " << o.min_length << ", threads " << o.threads
        << (o.header_on ? ", header" : "") << (o.names_on ? ", names" : "")
        << (o.bgzip_on ? ", bgzip" : "") << (o.quiet ? ", quiet" : "") << ", loci " << o.loci_gap
        << "}";
}

namespace {

// Parses `args` as the arguments after the program name "tandoscan".
parse_result parse(const std::vector<std::string>& args) {
    // The vector borrows the characters of args, so args has to outlive the call and stay
    // unchanged during it.
    std::vector<const char*> argv{"tandoscan"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    // The vector ends with a null pointer, as main receives it, and the count passed on leaves
    // that pointer out: for the single argument --help the vector has three elements and argc is
    // 2.
    argv.push_back(nullptr);
    return parse_options(static_cast<int>(argv.size() - 1), argv.data());
}

std::string usage_text() {
    std::string text;
    print_usage(text, "tandoscan");
    return text;
}

// Parentheses matter here: with braces the compiler would take 68 and '*' as a list of two
// characters, and the rule would be "D*" instead of 68 stars.
const std::string RULE(68, '*');

// The block expected when an output lacks the label it needs: once, however many outputs lack one,
// and after the messages for missing options. It is compared byte for byte, so a change to the
// program's text, down to a single letter, has to be made here as well.
std::string banner() {
    return RULE + "\n" +
           " ERROR: Must give -chrom token when -morv, -ucsc, or -sql is invoked\n"
           " ERROR: May use -mchrom or -uchrom in place of the more general -chrom token\n"
           " ERROR: when you wish to specificy different morv and ucsc chrom labels\n" +
           RULE + "\n" + RULE + "\n" + usage_text() + RULE + "\n" + RULE + "\n";
}

// Ends the messages of a run refused with status 20. The table of refused lines leaves it out and
// its loop adds it; tests outside the table append it themselves.
const std::string CLOSING = " FATAL Errors, exiting program\n";
// These three come after the messages about single arguments and in this order, whatever the order
// on the command line. An option whose value is missing counts as not given: -minrep as the last
// argument yields both the message about its missing argument and NO_MINREP.
const std::string NO_SEQ = " FATAL ERROR: no sequence file given (-seq)\n";
const std::string NO_REPSIZ = " FATAL ERROR: no repeat size given (-repsize)\n";
// Expected only when neither -minrep nor -copies had a value. A value that was refused still keeps
// this message away: -minrep x3 gives the complaint about x3 and not this one as well.
const std::string NO_MINREP = " FATAL ERROR: no minimum repeat value given (-minrep)\n";

// The echo lines of "-seq a.fa -repsiz 2 -minrep 3".
const std::string BASE_ECHO =
    "-seq value = a.fa\n-repsiz value = 2\n-repsiz value = 2\n-minrep value = 3\n";

// The case's own arguments go after the base ones, so they win where an option is repeated, and
// their messages follow BASE_ECHO. Adding -repsiz 3 gives the option twice and leaves the size at
// 3.
std::vector<std::string> with_base(std::vector<std::string> more) {
    std::vector<std::string> args{"-seq", "a.fa", "-repsiz", "2", "-minrep", "3"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The option is the name the parser reports, which may differ from what was typed: -off abc is
// reported for -offset. The value goes in as it stands, so an empty one leaves two blanks before
// the reason.
std::string bad(const std::string& option, const std::string& value, const std::string& why) {
    return "FATAL ERROR: Bad argument for " + option + " switch: " + value + " " + why + "\n";
}

// The pointer to --help appears only for elements that begin with a dash; bare.fa or an empty
// element gets none. For the empty element the line ends with the blank after the word argument.
std::string unknown(const std::string& arg) {
    return "FATAL ERROR: Unknown argument " + arg + (arg.starts_with("-") ? " (see --help)" : "") +
           "\n";
}

// Unlike bad(), this leaves the value out: a label refused for a newline would otherwise break the
// message over two lines. The cases expect no echo line for a refused label either.
std::string bad_label(const std::string& option) {
    return "FATAL ERROR: Bad argument for " + option +
           " switch: a label may not hold a tab, newline or carriage return\n";
}

// ---------------------------------------------------------------------------
// Accepted command lines: the echo lines and the settings they leave.

struct accepted_case {
    const char* what;
    std::vector<std::string> args;
    std::string messages;
    run_options want;  // compared whole
};

// The row of the table whose files end with `suffix`.
const output_kind* kind_of(std::string_view suffix) {
    // The address of the row is handed out and kept in the expected settings, so output_kinds()
    // has to return rows that stay in place after the call, not a temporary copy of the table.
    for (const output_kind& kind : output_kinds())
        if (kind.suffix == suffix) return &kind;
    // A wrong suffix is a mistake in the test's own data. ADD_FAILURE records it without stopping
    // the test, so the null that follows lands in the expected settings.
    ADD_FAILURE() << "no kind of file ends with " << suffix;
    return nullptr;
}

// Sets only what the required options set, so the comparison also checks that the parser left the
// other defaults alone. A single size is a range with equal ends: -repsiz 2 is start 2 and end 2.
// A min of 0 stands for a line without -minrep.
run_options opts(std::string seq, int start, int end, int min) {
    run_options o;
    o.dna_file = std::move(seq);
    o.range_start = start;
    o.range_end = end;
    o.min_num_reps = min;
    return o;
}

// The settings come in by value, so the change is made to a copy and one base can serve many
// cases. The callable must take a reference, or its edits would be lost.
template <class F>
run_options with(run_options o, F change) {
    change(o);
    return o;
}

// The echo follows the arguments one by one, so an option given twice is echoed twice although
// only its last value stays in the settings. A single -repsiz gives two lines, first the text as
// typed and then the number read from it; a range does the same with its two ends.
TEST(Options, AcceptedCommandLines) {
    const run_options base = opts("a.fa", 2, 2, 3);
    const std::string long_path(200, 'p');
    const std::vector<accepted_case> cases = {
        {"walkthrough", with_base({}), BASE_ECHO, base},
        {"prefixes",
         {"-sequence", "a.fa", "-repsize", "2", "-minrep", "3", "-offset", "100"},
         BASE_ECHO + "-offset value = 100\n",
         with(base, [](run_options& o) { o.offset = 100; })},
        {"short -off", with_base({"-off", "100"}), BASE_ECHO + "-offset value = 100\n",
         with(base, [](run_options& o) { o.offset = 100; })},
        {"threads", with_base({"-threads", "3"}), BASE_ECHO + "-threads value = 3\n",
         with(base, [](run_options& o) { o.threads = 3; })},
        {"a value that looks like an option",
         {"-seq", "-repsiz", "2", "-minrep", "3"},
         "-seq value = -repsiz\n-repsiz value = 2\n-repsiz value = 2\n-minrep value = 3\n",
         opts("-repsiz", 2, 2, 3)},
        {"a value that is an option is both: -chrom -names", with_base({"-chrom", "-names"}),
         BASE_ECHO + "-chrom value = -names\n"
                     "-names = each record is named by its ID in the files\n",
         with(base,
              [](run_options& o) {
                  // -names is used twice here: as the value of -chrom and then again as an option,
                  // because a value that itself matches an option is still acted on. -chrom also
                  // fills the BED and feature labels when -uchrom and -mchrom are absent, so three
                  // labels change.
                  o.chrom_label = o.uchrom_label = o.mchrom_label = "-names";
                  o.names_on = true;
              })},
        {"values that match no option are values, whatever they look like",
         {"-seq", "-h", "-repsiz", "2", "-minrep", "3", "-chrom", "--", "-ucsc", "-x"},
         "-seq value = -h\n-repsiz value = 2\n-repsiz value = 2\n-minrep value = 3\n"
         "-chrom value = --\n-ucsc value = -x\n",
         with(opts("-h", 2, 2, 3),
              [](run_options& o) {
                  // -h, -- and -x match no option, so being a value is all they do. Standing alone
                  // they would be refused as unknown arguments, as the table of refused lines
                  // shows.
                  o.chrom_label = o.uchrom_label = o.mchrom_label = "--";
                  o.outputs = {{kind_of("_tnd.bed"), "-x"}};
              })},
        {"standard input and a negative offset",
         {"-seq", "-", "-repsiz", "2", "-minrep", "3", "-off", "-5"},
         "-seq value = -\n-repsiz value = 2\n-repsiz value = 2\n-minrep value = 3\n"
         "-offset value = -5\n",
         with(opts("-", 2, 2, 3), [](run_options& o) { o.offset = -5; })},
        {"an empty value is a value", with_base({"-mchrom", "", "-morv", "m"}),
         BASE_ECHO + "-mchrom value = \n-morv value = m\n",
         with(base,
              [](run_options& o) {
                  // No label is set here, because an empty value is expected to leave the feature
                  // label equal to its default. The option still counts as given, which is why
                  // -morv passes without the banner.
                  o.outputs = {{kind_of("_tnd.feature"), "m"}};
              })},
        {"the last occurrence wins",
         with_base({"-repsiz", "3", "-chrom", "1", "-chrom", "2", "-seq", "b.fa"}),
         BASE_ECHO + "-repsiz value = 3\n-repsiz value = 3\n-chrom value = 1\n-chrom value = 2\n"
                     "-seq value = b.fa\n",
         with(opts("b.fa", 3, 3, 3),
              [](run_options& o) { o.chrom_label = o.uchrom_label = o.mchrom_label = "2"; })},
        {"range up to the bound",
         {"-seq", "a.fa", "-repsiz", "2,1500", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz range value = 2,1500\n-repsiz values = 2 to 1500\n"
         "-minrep value = 3\n",
         opts("a.fa", 2, 1500, 3)},
        {"a single size has no upper bound",
         {"-seq", "a.fa", "-repsiz", "1501", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz value = 1501\n-repsiz value = 1501\n-minrep value = 3\n",
         opts("a.fa", 1501, 1501, 3)},
        {"a range of one size",
         {"-seq", "a.fa", "-repsiz", "3,3", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz range value = 3,3\n-repsiz values = 3 to 3\n"
         "-minrep value = 3\n",
         opts("a.fa", 3, 3, 3)},
        {"range with blanks around its numbers",
         {"-seq", "a.fa", "-repsiz", " 1, 4 \t", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz range value =  1, 4 \t\n-repsiz values = 1 to 4\n"
         "-minrep value = 3\n",
         opts("a.fa", 1, 4, 3)},
        {"numbers with a sign and blanks around them",
         {"-seq", "a.fa", "-repsiz", "12 ", "-minrep", " +4", "-off", "-7\n", "-threads", "2 ",
          "-minlen", " 9 "},
         "-seq value = a.fa\n-repsiz value = 12 \n-repsiz value = 12\n-minrep value = 4\n"
         "-offset value = -7\n-threads value = 2\n-minlen value = 9\n",
         with(opts("a.fa", 12, 12, 4),
              [](run_options& o) {
                  // Blanks or a newline around a number and a leading plus are accepted. The echo
                  // shows the number read, so " +4" comes out as 4; of the options in this case
                  // only -repsiz echoes its text first, "12 " with its blank and then 12.
                  o.offset = -7;
                  o.threads = 2;
                  o.min_length = 9;
              })},
        {"32-bit extremes", with_base({"-off", "-2147483648", "-minrep", "2147483647"}),
         BASE_ECHO + "-offset value = -2147483648\n-minrep value = 2147483647\n",
         with(opts("a.fa", 2, 2, 2147483647), [](run_options& o) { o.offset = -2147483647 - 1; })},
        {"labels are cut to 10 characters",
         with_base({"-chrom", "chromosome22", "-uchrom", "abcdefghij"}),
         BASE_ECHO + "-chrom value = chromosome\n-uchrom value = abcdefghij\n",
         with(base,
              [](run_options& o) {
                  // The cut is made before the echo: chromosome22 has 12 characters and loses its
                  // last two, while abcdefghij has exactly 10 and stays whole. The feature label
                  // follows -chrom, since no -mchrom was given.
                  o.chrom_label = o.mchrom_label = "chromosome";
                  o.uchrom_label = "abcdefghij";
              })},
        {"-uchrom keeps its own label (after -chrom)",
         with_base({"-chrom", "7", "-uchrom", "chr7"}),
         BASE_ECHO + "-chrom value = 7\n-uchrom value = chr7\n",
         with(base,
              [](run_options& o) {
                  o.chrom_label = o.mchrom_label = "7";
                  o.uchrom_label = "chr7";
              })},
        {"-uchrom keeps its own label (before -chrom)",
         with_base({"-uchrom", "chr7", "-chrom", "7"}),
         BASE_ECHO + "-uchrom value = chr7\n-chrom value = 7\n",
         with(base,
              [](run_options& o) {
                  // The same settings as in the case before, from the opposite order: a later
                  // -chrom may fill only labels that were not given on their own. The last
                  // occurrence wins within one option, not between -chrom and -uchrom.
                  o.chrom_label = o.mchrom_label = "7";
                  o.uchrom_label = "chr7";
              })},
        {"-mchrom keeps its own label", with_base({"-mchrom", "m1", "-chrom", "7"}),
         BASE_ECHO + "-mchrom value = m1\n-chrom value = 7\n",
         with(base,
              [](run_options& o) {
                  o.chrom_label = o.uchrom_label = "7";
                  o.mchrom_label = "m1";
              })},
        {"BED output with its own label only", with_base({"-ucsc", "out", "-uchrom", "7"}),
         BASE_ECHO + "-ucsc value = out\n-uchrom value = 7\n",
         with(base,
              [](run_options& o) {
                  o.outputs = {{kind_of("_tnd.bed"), "out"}};
                  o.uchrom_label = "7";
              })},
        {"feature output with its own label only", with_base({"-morv", "out", "-mchrom", "7"}),
         BASE_ECHO + "-morv value = out\n-mchrom value = 7\n",
         with(base,
              [](run_options& o) {
                  // As -uchrom is for the BED file, -mchrom is enough for the feature file. The
                  // two do not stand in for each other; the crossed pairs are among the refused
                  // lines.
                  o.outputs = {{kind_of("_tnd.feature"), "out"}};
                  o.mchrom_label = "7";
              })},
        {"all outputs with an empty general label",
         with_base({"-sql", "s", "-ucsc", "u", "-morv", "m", "-header", "-chrom", ""}),
         BASE_ECHO + "-sql value = s\n-ucsc value = u\n-morv value = m\n"
                     "-header = UCSC_HEADER will be printed\n-chrom value = \n",
         with(base,
              [](run_options& o) {
                  // The empty -chrom comes last, yet it meets the need of all three outputs before
                  // it, so the check for labels can only be made once the whole line has been
                  // read.
                  o.header_on = true;
                  // -sql asks for two files, the .idx and the .tfa, under one base name. The list
                  // follows the order of the table of kinds and not that of the arguments: -ucsc
                  // came before -morv, yet the feature file precedes the BED file.
                  o.outputs = {{kind_of("_tnd.idx"), "s"},
                               {kind_of("_tnd.tfa"), "s"},
                               {kind_of("_tnd.feature"), "m"},
                               {kind_of("_tnd.bed"), "u"}};
              })},
        {"-names covers every output's label: no banner",
         with_base({"-names", "-sql", "s", "-ucsc", "u", "-morv", "m", "-gff", "g"}),
         BASE_ECHO + "-names = each record is named by its ID in the files\n-sql value = s\n"
                     "-ucsc value = u\n-morv value = m\n-gff value = g\n",
         with(base,
              [](run_options& o) {
                  o.names_on = true;
                  o.outputs = {{kind_of("_tnd.idx"), "s"},
                               {kind_of("_tnd.tfa"), "s"},
                               {kind_of("_tnd.feature"), "m"},
                               {kind_of("_tnd.bed"), "u"},
                               {kind_of("_tnd.gff3"), "g"}};
              })},
        {"catalogs and the summary need no label",
         with_base({"-trgt", "t", "-hipstr", "h", "-gangstr", "g", "-eh", "e", "-stats", "s"}),
         BASE_ECHO + "-trgt value = t\n-hipstr value = h\n-gangstr value = g\n-eh value = e\n"
                     "-stats value = s\n",
         with(base,
              [](run_options& o) {
                  o.outputs = {{kind_of("_tnd.trgt.bed"), "t"},
                               {kind_of("_tnd.hipstr.bed"), "h"},
                               {kind_of("_tnd.gangstr.bed"), "g"},
                               {kind_of("_tnd.eh.json"), "e"},
                               {kind_of("_tnd.stats.tsv"), "s"}};
              })},
        {"-gff needs no label", with_base({"-gff", "g"}), BASE_ECHO + "-gff value = g\n",
         with(base,
              [](run_options& o) {
                  o.outputs = {{kind_of("_tnd.gff3"), "g"}};
              })},
        {"-copies in place of -minrep, blanks around the numbers",
         {"-seq", "a.fa", "-repsiz", "1,6", "-copies", "10, 6 ,4\t,3 "},
         "-seq value = a.fa\n-repsiz range value = 1,6\n-repsiz values = 1 to 6\n"
         "-copies value = 10, 6 ,4\t,3 \n",
         with(opts("a.fa", 1, 6, 0),
              [](run_options& o) {
                  // The numbers keep the order in which they were given, and the blanks and the
                  // tab are dropped from the values but not from the echo. Four numbers for six
                  // sizes are accepted. With -copies present the missing -minrep is no error, and
                  // its setting stays 0.
                  o.copies = {10, 6, 4, 3};
              })},
        {"-copies and -minrep both, -minlen by prefix",
         with_base({"-copies", "5", "-minlength", "9"}),
         BASE_ECHO + "-copies value = 5\n-minlen value = 9\n",
         with(base,
              [](run_options& o) {
                  // -minlength begins with -minlen, so it is taken as that option and echoed by
                  // the shorter name. Given together, -copies and -minrep are both kept: the
                  // minimum of 3 from the base line stays beside the list.
                  o.copies = {5};
                  o.min_length = 9;
              })},
        {"-loci by prefix, a gap of 0, and the LongTR catalog",
         with_base({"-locigap", "0", "-longtr", "l"}),
         BASE_ECHO + "-loci value = 0\n-longtr value = l\n",
         with(base,
              [](run_options& o) {
                  // 0 is the lowest gap accepted; -1 is refused in the other table.
                  o.loci_gap = 0;
                  o.outputs = {{kind_of("_tnd.longtr.bed"), "l"}};
              })},
        {"-quiet: no echo lines, wherever it stands",
         {"-seq", "a.fa", "-repsiz", "2,3", "-minrep", "3", "-names", "-header", "-quiet"},
         "",
         with(opts("a.fa", 2, 3, 3),
              [](run_options& o) { o.names_on = o.header_on = o.quiet = true; })},
        {"-quiet by prefix, and as another option's value",
         {"-seq", "-quietly", "-repsiz", "2", "-minrep", "3"},
         "",
         with(opts("-quietly", 2, 2, 3), [](run_options& o) { o.quiet = true; })},
        {"base names of the newer outputs that can name files",
         with_base({"-gff", "out/g", "-trgt", "./t", "-hipstr", "/dev/shm/h", "-gangstr", ".g",
                    "-eh", "e.", "-stats", "/tmp/s"}),
         BASE_ECHO + "-gff value = out/g\n-trgt value = ./t\n-hipstr value = /dev/shm/h\n"
                     "-gangstr value = .g\n-eh value = e.\n-stats value = /tmp/s\n",
         with(base,
              [](run_options& o) {
                  // These sit close to names that are refused. A file under /dev/shm is allowed
                  // although /dev/x is not, and .g and e. hold a dot but are neither . nor ..,
                  // which name directories. A relative name is judged by where it leads, so one
                  // that climbs out to /dev is refused too.
                  o.outputs = {{kind_of("_tnd.gff3"), "out/g"},
                               {kind_of("_tnd.trgt.bed"), "./t"},
                               {kind_of("_tnd.hipstr.bed"), "/dev/shm/h"},
                               {kind_of("_tnd.gangstr.bed"), ".g"},
                               {kind_of("_tnd.eh.json"), "e."},
                               {kind_of("_tnd.stats.tsv"), "/tmp/s"}};
              })},
        {"the older outputs keep their base names as given",
         with_base({"-sql", "-", "-ucsc", "", "-morv", "/dev/null", "-chrom", "7"}),
         BASE_ECHO + "-sql value = -\n-ucsc value = \n-morv value = /dev/null\n-chrom value = 7\n",
         with(base,
              [](run_options& o) {
                  // The checks of base names apply to the newer options only: -gff refuses an
                  // empty name and -trgt refuses -, while -ucsc and -sql take them. Extending the
                  // checks to -sql, -ucsc or -morv would break this case.
                  o.outputs = {{kind_of("_tnd.idx"), "-"},
                               {kind_of("_tnd.tfa"), "-"},
                               {kind_of("_tnd.feature"), "/dev/null"},
                               {kind_of("_tnd.bed"), ""}};
                  o.chrom_label = o.uchrom_label = o.mchrom_label = "7";
              })},
        {"files asked for again take the last base name, in the table's order",
         with_base({"-ucsc", "u", "-gff", "g", "-sql", "s", "-chrom", "7", "-gff", "h", "-sql", "t",
                    "-ucsc", "v"}),
         BASE_ECHO + "-ucsc value = u\n-gff value = g\n-sql value = s\n-chrom value = 7\n"
                     "-gff value = h\n-sql value = t\n-ucsc value = v\n",
         with(base,
              [](run_options& o) {
                  o.chrom_label = o.uchrom_label = o.mchrom_label = "7";
                  // Each file appears once with the base name given last, though the echo keeps
                  // the earlier ones: -sql s and then -sql t leaves both SQL files at t. A
                  // repeated request must not add a second entry for the same file.
                  o.outputs = {{kind_of("_tnd.idx"), "t"},
                               {kind_of("_tnd.tfa"), "t"},
                               {kind_of("_tnd.bed"), "v"},
                               {kind_of("_tnd.gff3"), "h"}};
              })},
        {"-bgzip says what it does even with -quiet",
         {"-quiet", "-seq", "a.fa", "-repsiz", "2", "-minrep", "3", "-bgzip", "-trgt", "t"},
         "-bgzip = the GFF3 file and the BED catalogs are written bgzip-compressed, with a tabix "
         "index\n",
         with(base,
              [](run_options& o) {
                  // The -bgzip line is the one echo expected despite -quiet, which here silences
                  // the others, the -trgt line included.
                  o.quiet = o.bgzip_on = true;
                  o.outputs = {{kind_of("_tnd.trgt.bed"), "t"}};
              })},
        {"-header alone", with_base({"-header", "-header"}),
         BASE_ECHO + "-header = UCSC_HEADER will be printed\n"
                     "-header = UCSC_HEADER will be printed\n",
         with(base, [](run_options& o) { o.header_on = true; })},
        {"paths and base names of any length",
         {"-seq", long_path, "-repsiz", "2", "-minrep", "3", "-ucsc", long_path, "-uchrom", "1"},
         "-seq value = " + long_path +
             "\n-repsiz value = 2\n-repsiz value = 2\n"
             "-minrep value = 3\n-ucsc value = " +
             long_path + "\n-uchrom value = 1\n",
         with(opts(long_path, 2, 2, 3),
              [&](run_options& o) {
                  // The lambda captures by reference because long_path is local to the test;
                  // with() runs it at once, so the reference cannot outlive the string.
                  o.outputs = {{kind_of("_tnd.bed"), long_path}};
                  o.uchrom_label = "1";
              })},
    };
    for (const accepted_case& c : cases) {
        SCOPED_TRACE(c.what);
        parse_result r = parse(c.args);
        EXPECT_TRUE(r.go_on);
        EXPECT_FALSE(r.to_stdout);
        EXPECT_EQ(r.messages, c.messages);
        EXPECT_EQ(r.options, c.want);
    }
}

// ---------------------------------------------------------------------------
// Refused command lines: every message, in order, and the status.

struct refused_case {
    const char* what;
    std::vector<std::string> args;
    std::string messages;  // the closing line is added for status 20
    // Status 1 belongs to the first case alone, a line without arguments; the others are refused
    // with 20.
    int status = 20;
};

// Parsing does not stop at the first error, so one run can report several. Messages about single
// arguments come as they are met, with good values still echoed among them, then the missing
// required options, then the banner. For -ucsc u stray that means the echo, the unknown argument,
// the three missing options and the banner.
TEST(Options, RefusedCommandLines) {
    // Whether a value is echoed before its complaint shows how far it got. Text that is no number
    // has only its complaint, apart from -repsiz, which echoes the raw text first. A number that
    // is read but too small is echoed as well: -minrep 0 gives its echo line and then the reason.
    // A bad range gets one reason, and a size below 1 goes before a reversed order: 5,0 is said to
    // hold a size below 1, while 6,1 ends below its start.
    const std::vector<refused_case> cases = {
        {"no arguments: the usage text alone", {}, usage_text(), 1},
        {"missing value at the end",
         {"-seq", "a.fa", "-repsiz", "2", "-minrep"},
         "-seq value = a.fa\n-repsiz value = 2\n-repsiz value = 2\n"
         "FATAL ERROR: No argument for -minrep switch\n" +
             NO_MINREP},
        {"missing -seq value",
         {"-repsiz", "2", "-minrep", "3", "-seq"},
         "-repsiz value = 2\n-repsiz value = 2\n-minrep value = 3\n"
         "FATAL ERROR: No argument for -seq switch\n" +
             NO_SEQ},
        {"missing -repsiz value",
         {"-seq", "a.fa", "-minrep", "3", "-repsize"},
         "-seq value = a.fa\n-minrep value = 3\nFATAL ERROR: No argument for -repsiz switch\n" +
             NO_REPSIZ},
        {"missing -off value", with_base({"-offset"}),
         BASE_ECHO + "FATAL ERROR: No argument for -offset switch\n"},
        {"missing -chrom value", with_base({"-chrom"}),
         BASE_ECHO + "FATAL ERROR: No argument for -chrom switch\n"},
        {"missing -uchrom value", with_base({"-uchrom"}),
         BASE_ECHO + "FATAL ERROR: No argument for -uchrom switch\n"},
        {"missing -mchrom value", with_base({"-mchrom"}),
         BASE_ECHO + "FATAL ERROR: No argument for -mchrom switch\n"},
        {"missing -sql value: no output asked, no banner", with_base({"-sql"}),
         BASE_ECHO + "FATAL ERROR: No argument for -sql switch\n"},
        {"missing -ucsc value", with_base({"-ucsc"}),
         BASE_ECHO + "FATAL ERROR: No argument for -ucsc switch\n"},
        {"missing -morv value", with_base({"-morv"}),
         BASE_ECHO + "FATAL ERROR: No argument for -morv switch\n"},
        {"-uchrom given, its value missing: the BED label stays missing",
         with_base({"-ucsc", "u", "-uchrom"}),
         BASE_ECHO + "-ucsc value = u\nFATAL ERROR: No argument for -uchrom switch\n" + banner()},
        {"range above the bound: no missing-size message",
         {"-seq", "a.fa", "-repsiz", "2,1501", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz range value = 2,1501\n-repsiz values = 2 to 1501\n"
         " repsize range error: out of range\n"
         " end value(1501) greater then MAX_REPSIZE(1500)\n-minrep value = 3\n"},
        {"an error stays when a later value is good",
         {"-seq", "a.fa", "-repsiz", "2,2000", "-repsiz", "3", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz range value = 2,2000\n-repsiz values = 2 to 2000\n"
         " repsize range error: out of range\n"
         " end value(2000) greater then MAX_REPSIZE(1500)\n"
         "-repsiz value = 3\n-repsiz value = 3\n-minrep value = 3\n"},
        {"every required option missing",
         {"-names"},
         "-names = each record is named by its ID in the files\n" + NO_SEQ + NO_REPSIZ + NO_MINREP},
        {"BED output without a label", with_base({"-ucsc", "out"}),
         BASE_ECHO + "-ucsc value = out\n" + banner()},
        {"feature output with the BED label only", with_base({"-morv", "out", "-uchrom", "7"}),
         BASE_ECHO + "-morv value = out\n-uchrom value = 7\n" + banner()},
        {"BED output with the feature label only", with_base({"-ucsc", "out", "-mchrom", "7"}),
         BASE_ECHO + "-ucsc value = out\n-mchrom value = 7\n" + banner()},
        {"SQL output takes the general label only",
         with_base({"-sql", "out", "-uchrom", "7", "-mchrom", "7"}),
         BASE_ECHO + "-sql value = out\n-uchrom value = 7\n-mchrom value = 7\n" + banner()},
        {"three outputs without labels: the banner once",
         with_base({"-ucsc", "u", "-morv", "m", "-sql", "s"}),
         BASE_ECHO + "-ucsc value = u\n-morv value = m\n-sql value = s\n" + banner()},
        {"required options and a label missing, in order",
         {"-ucsc", "out"},
         "-ucsc value = out\n" + NO_SEQ + NO_REPSIZ + NO_MINREP + banner()},
        // Numbers that cannot be used.
        {"size that is no number",
         {"-seq", "a.fa", "-repsiz", "abc", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz value = abc\n" + bad("-repsiz", "abc", "is not a number") +
             "-minrep value = 3\n"},
        {"empty size",
         {"-seq", "a.fa", "-repsiz", "", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz value = \n" + bad("-repsiz", "", "is not a number") +
             "-minrep value = 3\n"},
        {"size above 32 bits",
         {"-seq", "a.fa", "-repsiz", "2147483648", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz value = 2147483648\n" +
             bad("-repsiz", "2147483648", "is out of range") + "-minrep value = 3\n"},
        {"size of many digits",
         {"-seq", "a.fa", "-repsiz", "99999999999999999999999", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz value = 99999999999999999999999\n" +
             bad("-repsiz", "99999999999999999999999", "is out of range") + "-minrep value = 3\n"},
        {"size 0",
         {"-seq", "a.fa", "-repsiz", "0", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz value = 0\n-repsiz value = 0\n" +
             bad("-repsiz", "0", "is below 1") + "-minrep value = 3\n"},
        {"negative size",
         {"-seq", "a.fa", "-repsiz", "-3", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz value = -3\n-repsiz value = -3\n" +
             bad("-repsiz", "-3", "is below 1") + "-minrep value = 3\n"},
        {"range without a second number",
         {"-seq", "a.fa", "-repsiz", "2,abc", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz range value = 2,abc\n" +
             bad("-repsiz", "2,abc", "has no second number") + "-minrep value = 3\n"},
        {"range with nothing after the comma",
         {"-seq", "a.fa", "-repsiz", "2,", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz range value = 2,\n" +
             bad("-repsiz", "2,", "has no second number") + "-minrep value = 3\n"},
        {"range with a blank before the comma",
         {"-seq", "a.fa", "-repsiz", "2 ,3", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz range value = 2 ,3\n" +
             bad("-repsiz", "2 ,3", "has no second number") + "-minrep value = 3\n"},
        {"range without a first number",
         {"-seq", "a.fa", "-repsiz", ",3", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz range value = ,3\n" + bad("-repsiz", ",3", "is not a number") +
             "-minrep value = 3\n"},
        {"range end above 32 bits",
         {"-seq", "a.fa", "-repsiz", "1,2147483648", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz range value = 1,2147483648\n" +
             bad("-repsiz", "1,2147483648", "is out of range") + "-minrep value = 3\n"},
        {"range from 0",
         {"-seq", "a.fa", "-repsiz", "0,5", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz range value = 0,5\n-repsiz values = 0 to 5\n" +
             bad("-repsiz", "0,5", "holds a size below 1") + "-minrep value = 3\n"},
        {"minimum 0",
         {"-seq", "a.fa", "-repsiz", "2", "-minrep", "0"},
         "-seq value = a.fa\n-repsiz value = 2\n-repsiz value = 2\n-minrep value = 0\n" +
             bad("-minrep", "0", "is below 1")},
        {"negative minimum",
         {"-seq", "a.fa", "-repsiz", "2", "-minrep", "-2"},
         "-seq value = a.fa\n-repsiz value = 2\n-repsiz value = 2\n-minrep value = -2\n" +
             bad("-minrep", "-2", "is below 1")},
        {"minimum that is no number",
         {"-seq", "a.fa", "-repsiz", "2", "-minrep", "x3"},
         "-seq value = a.fa\n-repsiz value = 2\n-repsiz value = 2\n" +
             bad("-minrep", "x3", "is not a number")},
        {"minimum below 32 bits",
         {"-seq", "a.fa", "-repsiz", "2", "-minrep", "-2147483649"},
         "-seq value = a.fa\n-repsiz value = 2\n-repsiz value = 2\n" +
             bad("-minrep", "-2147483649", "is out of range")},
        {"offset that is no number", with_base({"-off", "abc"}),
         BASE_ECHO + bad("-offset", "abc", "is not a number")},
        {"offset above 32 bits", with_base({"-off", "3000000000"}),
         BASE_ECHO + bad("-offset", "3000000000", "is out of range")},
        {"missing -threads value", with_base({"-threads"}),
         BASE_ECHO + "FATAL ERROR: No argument for -threads switch\n"},
        {"threads that is no number", with_base({"-threads", "many"}),
         BASE_ECHO + bad("-threads", "many", "is not a number")},
        {"no threads", with_base({"-threads", "0"}),
         BASE_ECHO + "-threads value = 0\n" + bad("-threads", "0", "is below 1")},
        // Labels that would break the columns of the output files.
        {"label with a tab", with_base({"-chrom", "a\tb"}), BASE_ECHO + bad_label("-chrom")},
        {"label with a newline", with_base({"-uchrom", "a\n"}), BASE_ECHO + bad_label("-uchrom")},
        {"label with a carriage return", with_base({"-mchrom", "\rb"}),
         BASE_ECHO + bad_label("-mchrom")},
        {"a catalog value that looks like an option is both", with_base({"-eh", "-trgt"}),
         BASE_ECHO + "-eh value = -trgt\nFATAL ERROR: No argument for -trgt switch\n"},
        {"missing -stats value", with_base({"-stats"}),
         BASE_ECHO + "FATAL ERROR: No argument for -stats switch\n"},
        {"missing -copies value", with_base({"-copies"}),
         BASE_ECHO + "FATAL ERROR: No argument for -copies switch\n"},
        {"missing -minlen and -gff values", with_base({"-minlen", "9", "-gff"}),
         BASE_ECHO + "-minlen value = 9\nFATAL ERROR: No argument for -gff switch\n"},
        {"-copies that are no list of numbers",
         {"-seq", "a.fa", "-repsiz", "2", "-copies", "4,,3", "-copies", "x", "-copies", "3,"},
         "-seq value = a.fa\n-repsiz value = 2\n-repsiz value = 2\n" +
             bad("-copies", "4,,3", "is not a list of numbers") +
             bad("-copies", "x", "is not a list of numbers") +
             bad("-copies", "3,", "is not a list of numbers")},
        {"-copies out of range or below 1",
         {"-seq", "a.fa", "-repsiz", "2", "-copies", "3,99999999999", "-copies", "3,0,2"},
         "-seq value = a.fa\n-repsiz value = 2\n-repsiz value = 2\n" +
             bad("-copies", "3,99999999999", "is out of range") + "-copies value = 3,0,2\n" +
             bad("-copies", "3,0,2", "holds a number below 1")},
        {"-loci below 0, no number, or a number and more",
         with_base({"-loci", "-1", "-loci", "g", "-loci", "10bp"}),
         BASE_ECHO + "-loci value = -1\n" + bad("-loci", "-1", "is below 0") +
             bad("-loci", "g", "is not a number") +
             bad("-loci", "10bp", "has text after its number")},
        {"missing -loci value", with_base({"-loci"}),
         BASE_ECHO + "FATAL ERROR: No argument for -loci switch\n"},
        {"-minlen below 1 or no number", with_base({"-minlen", "0", "-minlen", "a"}),
         BASE_ECHO + "-minlen value = 0\n" + bad("-minlen", "0", "is below 1") +
             bad("-minlen", "a", "is not a number")},
        {"-names does not cover a missing -minrep",
         {"-seq", "a.fa", "-repsiz", "2", "-names"},
         "-seq value = a.fa\n-repsiz value = 2\n-repsiz value = 2\n"
         "-names = each record is named by its ID in the files\n" +
             NO_MINREP},
        {"several errors at once, in argument order",
         {"-repsiz", "abc", "-chrom", "x\ty", "-minrep", "0", "-off", "1e", "-off"},
         "-repsiz value = abc\n" + bad("-repsiz", "abc", "is not a number") + bad_label("-chrom") +
             "-minrep value = 0\n" + bad("-minrep", "0", "is below 1") +
             bad("-offset", "1e", "has text after its number") +
             "FATAL ERROR: No argument for -offset switch\n" + NO_SEQ},
        // Arguments that are no option and no option's value.
        {"elements that match no option, in order among the other errors",
         {"-s", "-se", "-x", "bare.fa", "-seq", "a.fa", "-repsiz", "2", "-minrep", "3", "--", ""},
         unknown("-s") + unknown("-se") + unknown("-x") + unknown("bare.fa") + BASE_ECHO +
             unknown("--") + unknown("")},
        {"-h is shorter than -header", with_base({"-h"}), BASE_ECHO + unknown("-h")},
        {"a doubled dash is no option: --gff x", with_base({"--gff", "x"}),
         BASE_ECHO + unknown("--gff") + unknown("x")},
        {"one option's prefix: -gf x", with_base({"-gf", "x", "-gff", "g"}),
         BASE_ECHO + unknown("-gf") + unknown("x") + "-gff value = g\n"},
        {"copies separated by blanks: the first is the value",
         {"-seq", "a.fa", "-repsiz", "1,3", "-copies", "10", "6", "5"},
         "-seq value = a.fa\n-repsiz range value = 1,3\n-repsiz values = 1 to 3\n"
         "-copies value = 10\n" +
             unknown("6") + unknown("5")},
        {"an option without a value takes none: -header x, -names -",
         with_base({"-header", "x", "-names", "-"}),
         BASE_ECHO + "-header = UCSC_HEADER will be printed\n" + unknown("x") +
             "-names = each record is named by its ID in the files\n" + unknown("-")},
        {"the element after a missing label's banner options",
         {"-ucsc", "u", "stray"},
         "-ucsc value = u\n" + unknown("stray") + NO_SEQ + NO_REPSIZ + NO_MINREP + banner()},
        // Numbers followed by text, ranges that end below their start.
        {"a size with text after it, and a range written with a dash",
         {"-seq", "a.fa", "-repsiz", "12abc", "-repsiz", "1-6", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz value = 12abc\n" +
             bad("-repsiz", "12abc", "has text after its number") + "-repsiz value = 1-6\n" +
             bad("-repsiz", "1-6", "has text after its number") + "-minrep value = 3\n"},
        {"a range end with text after it",
         {"-seq", "a.fa", "-repsiz", "1,6x", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz range value = 1,6x\n" +
             bad("-repsiz", "1,6x", "has text after its second number") + "-minrep value = 3\n"},
        {"a range of a comma and more",
         {"-seq", "a.fa", "-repsiz", "1,6,8", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz range value = 1,6,8\n" +
             bad("-repsiz", "1,6,8", "has text after its second number") + "-minrep value = 3\n"},
        {"a range that ends below its start",
         {"-seq", "a.fa", "-repsiz", "6,1", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz range value = 6,1\n-repsiz values = 6 to 1\n" +
             bad("-repsiz", "6,1", "ends below its start") + "-minrep value = 3\n"},
        {"a range from 0 down: one message",
         {"-seq", "a.fa", "-repsiz", "5,0", "-minrep", "3"},
         "-seq value = a.fa\n-repsiz range value = 5,0\n-repsiz values = 5 to 0\n" +
             bad("-repsiz", "5,0", "holds a size below 1") + "-minrep value = 3\n"},
        {"other numbers with text after them",
         {"-seq", "a.fa", "-repsiz", "2", "-minrep", "+3x", "-off", "-7x", "-threads", "4 cores",
          "-minlen", "9bp"},
         "-seq value = a.fa\n-repsiz value = 2\n-repsiz value = 2\n" +
             bad("-minrep", "+3x", "has text after its number") +
             bad("-offset", "-7x", "has text after its number") +
             bad("-threads", "4 cores", "has text after its number") +
             bad("-minlen", "9bp", "has text after its number")},
        // -quiet keeps the errors and drops the echo lines.
        {"-quiet with errors: the messages alone",
         {"-quiet", "-seq", "a.fa", "-repsiz", "2,1501", "-minrep", "0", "-x", "-ucsc", "u"},
         " repsize range error: out of range\n end value(1501) greater then MAX_REPSIZE(1500)\n" +
             bad("-minrep", "0", "is below 1") + unknown("-x") + banner()},
        // Base names of the newer outputs that can name no files.
        {"a base name that is empty or standard output's", with_base({"-gff", "", "-trgt", "-"}),
         BASE_ECHO +
             "-gff value = \nFATAL ERROR: Bad argument for -gff switch: the base name is "
             "empty\n-trgt value = -\n" +
             bad("-trgt", "-", "is not a base name (these files cannot go to standard output)")},
        {"a base name that names a directory",
         with_base({"-hipstr", "out/", "-gangstr", ".", "-eh", "a/..", "-stats", "/"}),
         BASE_ECHO + "-hipstr value = out/\n" +
             bad("-hipstr", "out/", "names a directory, not a base name") + "-gangstr value = .\n" +
             bad("-gangstr", ".", "names a directory, not a base name") + "-eh value = a/..\n" +
             bad("-eh", "a/..", "names a directory, not a base name") + "-stats value = /\n" +
             bad("-stats", "/", "names a directory, not a base name")},
        {"a base name among the system's devices and tables",
         with_base({"-gff", "/dev/x", "-trgt", "/proc/self/x", "-hipstr", "/sys/x", "-eh",
                    "//dev/./pts/x"}),
         BASE_ECHO + "-gff value = /dev/x\n" +
             bad("-gff", "/dev/x", "is in /dev, where no output file may go") +
             "-trgt value = /proc/self/x\n" +
             bad("-trgt", "/proc/self/x", "is in /proc, where no output file may go") +
             "-hipstr value = /sys/x\n" +
             bad("-hipstr", "/sys/x", "is in /sys, where no output file may go") +
             "-eh value = //dev/./pts/x\n" +
             bad("-eh", "//dev/./pts/x", "is in /dev, where no output file may go")},
        {"a relative base name that leads into /dev",
         with_base({"-stats", "../../../../../../../../../../../../../../../../dev/s"}),
         BASE_ECHO + "-stats value = ../../../../../../../../../../../../../../../../dev/s\n" +
             bad("-stats", "../../../../../../../../../../../../../../../../dev/s",
                 "is in /dev, where no output file may go")},
        {"-copies with text after a number",
         {"-seq", "a.fa", "-repsiz", "2", "-copies", "10,6,4x,3", "-copies", "10 6"},
         "-seq value = a.fa\n-repsiz value = 2\n-repsiz value = 2\n" +
             bad("-copies", "10,6,4x,3", "is not a list of numbers") +
             bad("-copies", "10 6", "is not a list of numbers")},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.what);
        parse_result r = parse(c.args);
        EXPECT_FALSE(r.go_on);
        EXPECT_FALSE(r.to_stdout);
        EXPECT_EQ(r.status, c.status);
        // Status 1 comes with the usage text and no closing line, so the expected text is
        // completed only for 20.
        EXPECT_EQ(r.messages, c.status == 20 ? c.messages + CLOSING : c.messages);
    }
}

// An element matches an option when it begins with the option's literal:
// with one literal the start of another (or the same twice), an element
// would match both. The options of the table of outputs are among them,
// each once.
TEST(Options, NoLiteralBeginsAnother) {
    const std::vector<std::string_view> literals = option_literals();
    // Without this, an empty list would pass the pairwise check below with nothing compared. One
    // of the two is an option that takes no value, the other asks for output files.
    for (std::string_view option : {std::string_view("-quiet"), std::string_view("-sql")})
        EXPECT_NE(std::find(literals.begin(), literals.end(), option), literals.end()) << option;
    // -sql asks for two kinds of file, the .idx and the .tfa, but the list must still hold it
    // once, or the loop below would find it beginning its own copy.
    for (const output_kind& kind : output_kinds())
        EXPECT_NE(std::find(literals.begin(), literals.end(), kind.option), literals.end())
            << kind.option;
    // All ordered pairs are compared, because beginning is one-sided: -min would begin -minrep but
    // not the other way round. Comparing positions and not texts skips just an element against
    // itself and still catches a literal listed twice.
    for (std::size_t a = 0; a < literals.size(); ++a)
        for (std::size_t b = 0; b < literals.size(); ++b)
            if (a != b) {
                EXPECT_FALSE(literals[b].starts_with(literals[a]))
                    << literals[a] << " begins " << literals[b];
            }
}

// With argc 0 there is not even a program name: argv[0] is the null that ends the vector, so the
// parser must not read a name from it. The outcome differs from a line with a name and no
// arguments: status 20 and the three missing options, not status 1 and the usage text.
TEST(Options, EmptyArgumentVector) {
    const char* const none[] = {nullptr};
    for (int argc : {0}) {
        parse_result r = parse_options(argc, none);
        EXPECT_FALSE(r.go_on);
        EXPECT_EQ(r.status, 20);
        EXPECT_EQ(r.messages, NO_SEQ + NO_REPSIZ + NO_MINREP + CLOSING);
    }
}

// The table covers the same line under the name tandoscan; here the expected text is built from
// the full argv[0], directory part included.
TEST(Options, NoArgumentsUsesTheInvocationName) {
    const char* const argv[] = {"./bin/tool", nullptr};
    parse_result r = parse_options(1, argv);
    std::string want;
    print_usage(want, "./bin/tool");
    EXPECT_EQ(r.messages, want);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.go_on);
}

// -sql without a -chrom label is what brings up the banner here. banner() cannot be used for the
// comparison, as it holds the usage text under the name tandoscan.
TEST(Options, BannerUsesTheInvocationName) {
    const char* const argv[] = {"/opt/ts", "-seq", "a",    "-repsiz", "2",
                                "-minrep", "3",    "-sql", "s",       nullptr};
    parse_result r = parse_options(9, argv);
    std::string usage;
    print_usage(usage, "/opt/ts");
    EXPECT_NE(r.messages.find(usage), std::string::npos);
    EXPECT_EQ(r.status, 20);
}

// Both requests stop the caller although nothing is wrong, so go_on is false with status 0; go_on
// alone does not tell a failure. They are expected to work as the sole argument and to be refused
// beside others.
TEST(Options, HelpAndVersionGoToStandardOutput) {
    parse_result help = parse({"--help"});
    EXPECT_FALSE(help.go_on);
    EXPECT_TRUE(help.to_stdout);
    EXPECT_EQ(help.status, 0);
    // The usage text, then every option it does not list.
    EXPECT_EQ(help.messages.substr(0, usage_text().size()), usage_text());
    // The search starts where the usage text ends, so a mention inside that text does not count.
    // The newline and blank in front and the blank behind tie the match to a line that opens with
    // exactly this option.
    for (const char* option : {"-threads", "-names", "-gff", "-copies", "-minlen", "-trgt",
                               "-hipstr", "-gangstr", "-eh", "-stats", "-quiet", "--version"})
        EXPECT_NE(help.messages.find(std::string("\n ") + option + " ", usage_text().size()),
                  std::string::npos)
            << option;

    parse_result version = parse({"--version"});
    EXPECT_FALSE(version.go_on);
    EXPECT_TRUE(version.to_stdout);
    EXPECT_EQ(version.status, 0);
    // The number comes from TANDOSCAN_VERSION, so a new version needs no change here; the line is
    // the whole output, with no usage text or echo.
    EXPECT_EQ(version.messages, std::string("tandoscan ") + TANDOSCAN_VERSION + "\n");

    // Among other arguments they are elements like any other: unknown.
    parse_result among = parse(with_base({"--help"}));
    EXPECT_FALSE(among.go_on);
    EXPECT_FALSE(among.to_stdout);
    EXPECT_EQ(among.status, 20);
    EXPECT_EQ(among.messages, BASE_ECHO + unknown("--help") + CLOSING);
}

// The command line as the summary names it: plain words as they are, the
// others quoted so that bash splits the line back into the very words
// (checked by bash itself), on one line whatever they hold.
TEST(Options, CommandLineAsTheShellTakesItBack) {
    struct line_case {
        // No null ends this vector, so command_line_text has to go by the count alone and must not
        // look for a terminator.
        std::vector<const char*> argv;
        std::string want;
    };
    // Plain words stay bare. Words with blanks, shell characters or bytes outside ASCII stand in
    // single quotes, and an empty word becomes ''. A single quote inside is written by closing the
    // quotes, adding \' and opening them again: it's becomes 'it'\''s'. Words with control
    // characters use bash's $'...' form, where a newline is written as \n and so cannot break the
    // line.
    const std::vector<line_case> cases = {
        {{"tandoscan", "-seq", "g.fa", "-copies", "10,6,4,3", "-stats", "out/run_1"},
         "tandoscan -seq g.fa -copies 10,6,4,3 -stats out/run_1"},
        {{"./tandoscan", "-seq", "my genomes/a.fa", "-chrom", ""},
         "./tandoscan -seq 'my genomes/a.fa' -chrom ''"},
        {{"t", "it's", "$HOME", "`id`", "*", "a;b", "~", "\xc3\xa9"},
         "t 'it'\\''s' '$HOME' '`id`' '*' 'a;b' '~' '\xc3\xa9'"},
        {{"t", "a\nb", "tab\there", "\x01", "it's\n"},
         "t $'a\\nb' $'tab\\there' $'\\x01' $'it\\'s\\n'"},
    };
    for (const line_case& c : cases) {
        const std::string line = command_line_text(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_EQ(line, c.want);
        std::string words;
        // Each word is set in brackets the way the script's printf will print it, so an empty word
        // shows as [] and words split or joined by mistake change the text.
        for (const char* word : c.argv) words += std::string("[") + word + "]";
        // bash prints each word it splits the line into.
        const std::string script = ::testing::TempDir() + "command_line.sh";
        {
            // The stream's life ends with the inner block, which flushes and closes the file
            // before bash opens it.
            std::ofstream out(script, std::ios::binary);
            // printf uses its format again until the arguments run out, so each word gets its own
            // brackets: t 'a b' gives [t][a b]. The first word is only printed, not run as a
            // program.
            out << "printf '[%s]' " << line << "\n";
        }
        // popen hands its command to sh, which need not know the $'...' form, so the line is put
        // in a file and sh only starts bash on it.
        FILE* shell = ::popen(("bash " + script).c_str(), "r");
        ASSERT_NE(shell, nullptr);
        std::string got;
        char buffer[256];
        // Reads until the pipe is at its end, so bash can write all of its output before pclose
        // waits for it. The count n goes to append because the buffer has no terminator.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, shell)) > 0;)
            got.append(buffer, n);
        // pclose waits for bash and gives its exit status; an unbalanced quote would be a syntax
        // error and end in a status other than 0. The script is removed only after this, as bash
        // might still be reading it.
        EXPECT_EQ(::pclose(shell), 0);
        std::remove(script.c_str());
        EXPECT_EQ(got, words) << line;
    }
}

}  // namespace
}  // namespace tandoscan
