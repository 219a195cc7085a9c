// Fuzz target: the option parser on arbitrary argument vectors.
//
// The input is split at zero bytes into the arguments after the program's
// name. The answer must keep the parser's promises:
//   - status 1 only for a command line without arguments, with the usage
//     text alone; status 0 only for --help, --version, or an accepted line;
//   - an accepted line holds a sequence path, sizes of at least 1, a range
//     end of at most 1500 for the range form, a minimum of at least 1,
//     labels of at most 10 bytes without tab, newline or carriage return,
//     and the label each requested output needs;
//   - a refused line ends with " FATAL Errors, exiting program\n", once;
//   - the same line parsed twice gives the same answer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"

namespace {

constexpr std::string_view kClosing = " FATAL Errors, exiting program\n";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "options invariant broken: %s\n", what);
    std::abort();
}

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::size_t count_of(std::string_view text, std::string_view piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string_view::npos;
         at = text.find(piece, at + 1))
        ++n;
    return n;
}

// Whether the settings ask for the files of `option`.
bool asks(const tandoscan::run_options& o, std::string_view option) {
    for (const tandoscan::asked_output& out : o.outputs)
        if (out.kind->option == option) return true;
    return false;
}

bool good_label(const std::string& label) {
    return label.size() <= tandoscan::LABEL_CHARS &&
           label.find_first_of("\t\n\r") == std::string::npos;
}

void check(const std::vector<std::string>& args, const tandoscan::parse_result& r) {
    const std::size_t argc = args.size();
    // Arguments are echoed: checks on message texts hold only when no
    // argument holds those texts itself.
    std::size_t args_with_closing = 0, args_with_fatal = 0;
    for (const std::string& a : args) {
        args_with_closing += count_of(a, "FATAL Errors");
        args_with_fatal += count_of(a, "FATAL");
    }
    if (r.status == 1) {
        if (argc != 1 || r.go_on || r.to_stdout) fail("status 1 for a line with arguments");
        if (r.messages.find("usage:tandoscan -seq dna_file") == std::string::npos)
            fail("status 1 without the usage text");
        return;
    }
    if (argc == 1) fail("a line without arguments does not get status 1");
    if (r.to_stdout) {
        if (argc != 2 || (args[1] != "--help" && args[1] != "--version") || r.status != 0 ||
            r.go_on)
            fail("an answer on stdout for something but --help or --version");
        return;
    }
    if (!r.go_on) {
        if (r.status != 20) fail("a refused line without status 20");
        if (!ends_with(r.messages, kClosing)) fail("a refused line without the closing line");
        if (args_with_closing == 0 && count_of(r.messages, "FATAL Errors") != 1)
            fail("the closing line more than once");
        return;
    }
    if (r.status != 0) fail("an accepted line with a status");
    if (args_with_fatal == 0 && r.messages.find("FATAL") != std::string::npos)
        fail("an accepted line with an error message");
    const tandoscan::run_options& o = r.options;
    if (o.range_start < 1 || o.range_end < 1) fail("an accepted unit size below 1");
    // The minimum of copies comes from -minrep, or from -copies, whose
    // every number must be 1 or more.
    if (o.copies.empty() && o.min_num_reps < 1) fail("an accepted minimum below 1");
    for (int c : o.copies)
        if (c < 1) fail("an accepted -copies number below 1");
    if (o.min_length < 0) fail("an accepted minimum length below 0");
    if (o.threads < 0) fail("a negative thread count");
    if (!good_label(o.chrom_label) || !good_label(o.uchrom_label) || !good_label(o.mchrom_label))
        fail("an accepted label that is too long or breaks columns");
    bool any_seq = false, range_form = false;
    for (std::size_t i = 1; i + 1 < argc; ++i) {
        if (args[i].rfind("-seq", 0) == 0) any_seq = true;
        if (args[i].rfind("-repsiz", 0) == 0)
            range_form = args[i + 1].find(',') != std::string::npos;
    }
    if (!any_seq) fail("accepted without -seq");
    if (range_form && o.range_end > tandoscan::MAX_REPSIZE) fail("a range end above 1500");
    if (!range_form && o.range_start != o.range_end) fail("a single size with two ends");
    // A label for every output: without -chrom, each output's own label
    // option must have been given (an empty label counts as given).
    bool chrom = false, uchrom = false, mchrom = false;
    for (std::size_t i = 1; i + 1 < argc; ++i) {
        chrom |= args[i].rfind("-chrom", 0) == 0;
        uchrom |= args[i].rfind("-uchrom", 0) == 0;
        mchrom |= args[i].rfind("-mchrom", 0) == 0;
    }
    // Records named by their IDs (-names) need no label.
    const bool named = o.names_on;
    if (asks(o, "-sql") && !chrom && !named) fail("-sql accepted without -chrom");
    if (asks(o, "-ucsc") && !chrom && !uchrom && !named) fail("-ucsc accepted without a label");
    if (asks(o, "-morv") && !chrom && !mchrom && !named) fail("-morv accepted without a label");
    if (chrom && !uchrom && o.uchrom_label != o.chrom_label) fail("BED label not copied");
    if (chrom && !mchrom && o.mchrom_label != o.chrom_label) fail("feature label not copied");
}

bool same(const tandoscan::parse_result& a, const tandoscan::parse_result& b) {
    return a.go_on == b.go_on && a.status == b.status && a.to_stdout == b.to_stdout &&
           a.messages == b.messages && a.options == b.options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args{"tandoscan"};
    if (size > 0) {
        std::string_view text(reinterpret_cast<const char*>(data), size);
        std::size_t from = 0;
        for (;;) {
            std::size_t zero = text.find('\0', from);
            args.emplace_back(
                text.substr(from, zero == std::string_view::npos ? zero : zero - from));
            if (zero == std::string_view::npos) break;
            from = zero + 1;
        }
    }
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(args.size());
    tandoscan::parse_result first = tandoscan::parse_options(argc, argv.data());
    check(args, first);
    if (!same(first, tandoscan::parse_options(argc, argv.data())))
        fail("two parses of one line differ");
    if (size == 0) {
        // Not even the program's name: the three required options are missing.
        tandoscan::parse_result none = tandoscan::parse_options(0, argv.data());
        if (none.go_on || none.status != 20 || !ends_with(none.messages, kClosing))
            fail("an empty argument vector is not refused with status 20");
    }
    return 0;
}
