#include "cli/options.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <span>
#include <string_view>

#include "base/text.h"
#include "cli/usage.h"

namespace tandoscan {

namespace {

constexpr std::string_view RULE =
    "********************************************************************\n";

enum class number_status { ok, not_a_number, out_of_range };

struct number_read {
    number_status status = number_status::not_a_number;
    int value = 0;
    const char* end = nullptr;  // first character after the number
};

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* skip_blanks(const char* p) {
    while (is_c_space(*p)) ++p;
    return p;
}

// Whether `text` holds nothing but blanks.
bool only_blanks(const char* text) { return *skip_blanks(text) == '\0'; }

// Why a base name can name no files, or empty when it can. The files are
// named BASE_tnd.SUFFIX: a base that is empty or `-` (standard output for
// -seq, a file named "-_tnd..." here) or that names a directory (a last
// part that is empty, `.` or `..`) is a mistake; one in /dev, /proc or /sys
// (the directory as resolved, so links and relative names count too)
// would put files among the system's devices and tables, which root may
// do. /dev/shm is a file system for files, and stays open.
std::string base_name_fault(const std::string& base) {
    if (base.empty()) return "the base name is empty";
    if (base == "-") return " is not a base name (these files cannot go to standard output)";
    const std::size_t slash = base.rfind('/');
    const bool bare = slash == std::string::npos;
    const std::string_view last = std::string_view(base).substr(bare ? 0 : slash + 1);
    if (last.empty() || last == "." || last == "..") return " names a directory, not a base name";
    const std::string dir = bare ? "." : slash == 0 ? "/" : base.substr(0, slash);
    char* resolved = ::realpath(dir.c_str(), nullptr);
    if (resolved == nullptr) return {};  // a missing directory: the file cannot be opened
    const std::string real = resolved;
    std::free(resolved);
    const auto within = [&real](std::string_view root) {
        return real.compare(0, root.size(), root) == 0 &&
               (real.size() == root.size() || real[root.size()] == '/');
    };
    if (within("/dev/shm")) return {};
    for (std::string_view root : {"/dev", "/proc", "/sys"})
        if (within(root)) return " is in " + std::string(root) + ", where no output file may go";
    return {};
}

// Reads a decimal integer the way "%d" does: blanks skipped, an optional
// sign, then digits; whatever follows is left alone. Values that do not
// fit a signed 32-bit integer are reported, not wrapped.
number_read read_number(const char* text) {
    number_read r;
    const char* p = text;
    while (is_c_space(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    if (*p < '0' || *p > '9') return r;
    std::int64_t value = 0;
    bool too_big = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (!too_big) value = value * 10 + (*p - '0');
        if (value > std::int64_t{std::numeric_limits<int>::max()} + 1) too_big = true;
    }
    if (negative) value = -value;
    r.end = p;
    if (too_big || value > std::numeric_limits<int>::max() ||
        value < std::numeric_limits<int>::min()) {
        r.status = number_status::out_of_range;
        return r;
    }
    r.status = number_status::ok;
    r.value = static_cast<int>(value);
    return r;
}

class parser {
public:
    explicit parser(parse_result& result) : r_(result), o_(result.options) {}

    void run(int argc, const char* const* argv);

private:
    using handler = void (parser::*)(const char* value);
    struct option_row {
        std::string_view literal;
        handler on_value;        // null for an output's option: on_output
        std::string_view named;  // what a missing value's message calls it; empty: no value
        const output_kind* output = nullptr;  // the first row of the option's files
    };

    void on_seq(const char* v);
    void on_repsiz(const char* v);
    void on_minrep(const char* v);
    void on_offset(const char* v);
    void on_chrom(const char* v) { store_label(v, "-chrom", o_.chrom_label, chrom_given_); }
    void on_uchrom(const char* v) { store_label(v, "-uchrom", o_.uchrom_label, uchrom_given_); }
    void on_mchrom(const char* v) { store_label(v, "-mchrom", o_.mchrom_label, mchrom_given_); }
    void on_header(const char*);
    void on_threads(const char* v);
    void on_names(const char*);
    void on_bgzip(const char*);
    void on_copies(const char* v);
    void on_minlen(const char* v);
    void on_quiet(const char*) { o_.quiet = true; }
    void on_loci(const char* v);

    void on_output(const output_kind& kind, const char* v);

    void store_label(const char* v, std::string_view option, std::string& field, bool& given);
    bool label_given(label_source label) const;
    void echo(std::string_view option, std::string_view value);
    void echo(std::string_view option, int value);
    bool read_checked(const char* v, std::string_view option, int& out, bool whole = true);
    void bad_value(std::string_view option, const char* v, std::string_view why);
    void unknown(std::string_view arg);
    void checks_after_loop(const char* program);

public:
    // The options that ask for no file, then one for each option of the
    // table of outputs.
    static const option_row FIXED[];
    static const std::vector<option_row>& rows();

private:
    parse_result& r_;
    run_options& o_;
    std::string& msg() { return r_.messages; }
    // Where the echo lines go: with -quiet, nowhere.
    std::string& echoes() { return o_.quiet ? quieted_ : r_.messages; }
    std::string quieted_;
    bool seq_given_ = false, repsiz_given_ = false, minrep_given_ = false;
    bool chrom_given_ = false, uchrom_given_ = false, mchrom_given_ = false;
    bool copies_given_ = false;
    bool error_ = false;
};

const parser::option_row parser::FIXED[] = {
    {"-seq", &parser::on_seq, "-seq"},
    {"-repsiz", &parser::on_repsiz, "-repsiz"},
    {"-minrep", &parser::on_minrep, "-minrep"},
    {"-off", &parser::on_offset, "-offset"},
    {"-chrom", &parser::on_chrom, "-chrom"},
    {"-uchrom", &parser::on_uchrom, "-uchrom"},
    {"-mchrom", &parser::on_mchrom, "-mchrom"},
    {"-header", &parser::on_header, ""},
    {"-threads", &parser::on_threads, "-threads"},
    {"-names", &parser::on_names, ""},
    {"-copies", &parser::on_copies, "-copies"},
    {"-minlen", &parser::on_minlen, "-minlen"},
    {"-bgzip", &parser::on_bgzip, ""},
    {"-quiet", &parser::on_quiet, ""},
    {"-loci", &parser::on_loci, "-loci"},
};

const std::vector<parser::option_row>& parser::rows() {
    static const std::vector<option_row> all = [] {
        std::vector<option_row> list(std::begin(FIXED), std::end(FIXED));
        const std::span<const output_kind> kinds = output_kinds();
        for (std::size_t i = 0; i < kinds.size(); ++i)
            if (i == 0 || kinds[i].option != kinds[i - 1].option)
                list.push_back({kinds[i].option, nullptr, kinds[i].option, &kinds[i]});
        return list;
    }();
    return all;
}

void parser::echo(std::string_view option, std::string_view value) {
    echoes() += option;
    echoes() += " value = ";
    echoes() += value;
    echoes() += '\n';
}

void parser::echo(std::string_view option, int value) {
    echoes() += option;
    echoes() += " value = ";
    append_int(echoes(), value);
    echoes() += '\n';
}

void parser::bad_value(std::string_view option, const char* v, std::string_view why) {
    msg() += "FATAL ERROR: Bad argument for ";
    msg() += option;
    msg() += " switch: ";
    msg() += v;
    msg() += why;
    msg() += '\n';
    error_ = true;
}

// An element that is no option and no option's value: a mistyped option
// (or an option of another tool) would otherwise do nothing, silently.
void parser::unknown(std::string_view arg) {
    msg() += "FATAL ERROR: Unknown argument ";
    msg() += arg;
    if (!arg.empty() && arg.front() == '-') msg() += " (see --help)";
    msg() += '\n';
    error_ = true;
}

// Reads a whole-number value; a value that is no number or does not fit is
// an error of its own, and the option then counts as given. Unless the
// number is only the `whole` value's start, it may be followed by blanks
// alone: `3x` or `1-6` is no number either.
bool parser::read_checked(const char* v, std::string_view option, int& out, bool whole) {
    number_read n = read_number(v);
    if (n.status == number_status::not_a_number) {
        bad_value(option, v, " is not a number");
        return false;
    }
    if (n.status == number_status::out_of_range) {
        bad_value(option, v, " is out of range");
        return false;
    }
    if (whole && !only_blanks(n.end)) {
        bad_value(option, v, " has text after its number");
        return false;
    }
    out = n.value;
    return true;
}

void parser::on_seq(const char* v) {
    o_.dna_file = v;
    seq_given_ = true;
    echo("-seq", o_.dna_file);
}

void parser::on_repsiz(const char* v) {
    repsiz_given_ = true;
    if (std::strchr(v, ',') == nullptr) {
        echo("-repsiz", v);
        int size = 0;
        if (!read_checked(v, "-repsiz", size)) return;
        o_.range_start = o_.range_end = size;
        echo("-repsiz", size);
        if (size < 1) bad_value("-repsiz", v, " is below 1");
        return;
    }
    echoes() += "-repsiz range value = ";
    echoes() += v;
    echoes() += '\n';
    int first = 0;
    if (!read_checked(v, "-repsiz", first, false)) return;
    const char* after = read_number(v).end;
    if (*after != ',' || read_number(after + 1).status == number_status::not_a_number) {
        bad_value("-repsiz", v, " has no second number");
        return;
    }
    number_read second_read = read_number(after + 1);
    if (second_read.status != number_status::ok) {
        bad_value("-repsiz", v, " is out of range");  // the value named whole
        return;
    }
    if (!only_blanks(second_read.end)) {
        bad_value("-repsiz", v, " has text after its second number");
        return;
    }
    const int second = second_read.value;
    o_.range_start = first;
    o_.range_end = second;
    echoes() += "-repsiz values = ";
    append_int(echoes(), first);
    echoes() += " to ";
    append_int(echoes(), second);
    echoes() += '\n';
    if (second > MAX_REPSIZE) {
        msg() += " repsize range error: out of range\n";
        msg() += " end value(";
        append_int(msg(), second);
        msg() += ") greater then MAX_REPSIZE(";
        append_int(msg(), MAX_REPSIZE);
        msg() += ")\n";
        error_ = true;
    }
    if (first < 1 || second < 1) {
        bad_value("-repsiz", v, " holds a size below 1");
    } else if (second < first) {
        bad_value("-repsiz", v, " ends below its start");  // it would scan no size
    }
}

void parser::on_minrep(const char* v) {
    minrep_given_ = true;
    if (!read_checked(v, "-minrep", o_.min_num_reps)) return;
    echo("-minrep", o_.min_num_reps);
    if (o_.min_num_reps < 1) bad_value("-minrep", v, " is below 1");
}

void parser::on_offset(const char* v) {
    if (!read_checked(v, "-offset", o_.offset)) return;
    echo("-offset", o_.offset);
}

void parser::on_threads(const char* v) {
    if (!read_checked(v, "-threads", o_.threads)) return;
    echo("-threads", o_.threads);
    if (o_.threads < 1) bad_value("-threads", v, " is below 1");
}

void parser::on_names(const char*) {
    o_.names_on = true;
    echoes() += "-names = each record is named by its ID in the files\n";
}

void parser::on_bgzip(const char*) {
    o_.bgzip_on = true;
    msg() +=
        "-bgzip = the GFF3 file and the BED catalogs are written bgzip-compressed, with a tabix "
        "index\n";
}

// A list of minimum copies, one per unit size from 1 on: numbers read as
// a single number is, separated by commas (blanks around them allowed).
void parser::on_copies(const char* v) {
    copies_given_ = true;
    std::vector<int> list;
    const char* p = v;
    for (;;) {
        number_read n = read_number(p);
        if (n.status == number_status::not_a_number) {
            bad_value("-copies", v, " is not a list of numbers");
            return;
        }
        if (n.status == number_status::out_of_range) {
            bad_value("-copies", v, " is out of range");
            return;
        }
        list.push_back(n.value);
        const char* after = skip_blanks(n.end);
        if (*after == '\0') break;
        if (*after != ',') {
            bad_value("-copies", v, " is not a list of numbers");
            return;
        }
        p = after + 1;
    }
    o_.copies = std::move(list);
    echo("-copies", v);
    for (int c : o_.copies)
        if (c < 1) {
            bad_value("-copies", v, " holds a number below 1");
            return;
        }
}

void parser::on_minlen(const char* v) {
    if (!read_checked(v, "-minlen", o_.min_length)) return;
    echo("-minlen", o_.min_length);
    if (o_.min_length < 1) bad_value("-minlen", v, " is below 1");
}

void parser::on_loci(const char* v) {
    int gap = 0;
    if (!read_checked(v, "-loci", gap)) return;
    echo("-loci", gap);
    if (gap < 0) {
        bad_value("-loci", v, " is below 0");
        return;
    }
    o_.loci_gap = gap;
}

void parser::on_header(const char*) {
    o_.header_on = true;
    echoes() += "-header = UCSC_HEADER will be printed\n";
}

void parser::store_label(const char* v, std::string_view option, std::string& field, bool& given) {
    field.assign(v, strnlen(v, LABEL_CHARS));
    given = true;
    if (field.find_first_of("\t\n\r") != std::string::npos) {
        msg() += "FATAL ERROR: Bad argument for ";
        msg() += option;
        msg() += " switch: a label may not hold a tab, newline or carriage return\n";
        error_ = true;
        return;
    }
    echo(option, field);
}

// Asks for the files of an option under the base name `v`, which the
// newer files refuse when it can name no files.
void parser::on_output(const output_kind& kind, const char* v) {
    const std::string base = v;
    o_.ask(kind.option, base);
    echo(kind.option, base);
    if (!kind.base_checked) return;
    const std::string fault = base_name_fault(base);
    if (!fault.empty()) bad_value(kind.option, v, fault);
}

bool parser::label_given(label_source label) const {
    switch (label) {
        case label_source::none: return true;
        case label_source::chrom: return chrom_given_;
        case label_source::uchrom: return uchrom_given_;
        case label_source::mchrom: return mchrom_given_;
    }
    return true;
}

void parser::checks_after_loop(const char* program) {
    if (!seq_given_) {
        msg() += " FATAL ERROR: no sequence file given (-seq)\n";
        error_ = true;
    }
    if (!repsiz_given_) {
        msg() += " FATAL ERROR: no repeat size given (-repsize)\n";
        error_ = true;
    }
    if (!minrep_given_ && !copies_given_) {
        msg() += " FATAL ERROR: no minimum repeat value given (-minrep)\n";
        error_ = true;
    }
    if (chrom_given_) {
        if (!mchrom_given_) {
            o_.mchrom_label = o_.chrom_label;
            mchrom_given_ = true;
        }
        if (!uchrom_given_) {
            o_.uchrom_label = o_.chrom_label;
            uchrom_given_ = true;
        }
    }
    // Records named by their IDs need no label.
    const bool missing_label = !o_.names_on && std::any_of(o_.outputs.begin(), o_.outputs.end(),
                                                           [this](const asked_output& out) {
                                                               return !label_given(out.kind->label);
                                                           });
    if (missing_label) {
        msg() += RULE;
        msg() += " ERROR: Must give -chrom token when -morv, -ucsc, or -sql is invoked\n";
        msg() += " ERROR: May use -mchrom or -uchrom in place of the more general -chrom token\n";
        msg() += " ERROR: when you wish to specificy different morv and ucsc chrom labels\n";
        msg() += RULE;
        msg() += RULE;
        print_usage(msg(), program);
        msg() += RULE;
        msg() += RULE;
        error_ = true;
    }
    if (error_) {
        msg() += " FATAL Errors, exiting program\n";
        r_.status = 20;
    } else {
        r_.go_on = true;
    }
}

void parser::run(int argc, const char* const* argv) {
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "tandoscan";
    // Every element is tested as an option in its turn, so -quiet holds
    // from the first echo line on, wherever it stands.
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with("-quiet")) o_.quiet = true;
    bool is_value = false;  // the element is the value of the one before
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        bool matched = false, takes_value = false;
        for (const option_row& row : rows()) {
            if (arg.substr(0, row.literal.size()) != row.literal) continue;
            matched = true;
            takes_value = !row.named.empty();
            if (!takes_value) {
                (this->*row.on_value)(nullptr);
            } else if (i + 1 >= argc) {
                msg() += "FATAL ERROR: No argument for ";
                msg() += row.named;
                msg() += " switch\n";
                error_ = true;
            } else if (row.output != nullptr) {
                on_output(*row.output, argv[i + 1]);
            } else {
                (this->*row.on_value)(argv[i + 1]);
            }
            break;
        }
        if (!matched && !is_value) unknown(arg);
        is_value = takes_value;
    }
    checks_after_loop(program);
}

}  // namespace

void run_options::ask(std::string_view option, const std::string& base_name) {
    for (const output_kind& kind : output_kinds()) {
        if (kind.option != option) continue;
        // The entries stand in the order of their rows within the table.
        const auto not_before = [&kind](const asked_output& out) { return out.kind >= &kind; };
        const auto at = std::find_if(outputs.begin(), outputs.end(), not_before);
        if (at != outputs.end() && at->kind == &kind)
            at->base_name = base_name;
        else
            outputs.insert(at, asked_output{&kind, base_name});
    }
}

std::vector<std::string_view> option_literals() {
    std::vector<std::string_view> literals;
    for (const auto& row : parser::rows()) literals.push_back(row.literal);
    return literals;
}

parse_result parse_options(int argc, const char* const* argv) {
    parse_result result;
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "tandoscan";
    if (argc == 1) {
        print_usage(result.messages, program);
        result.status = 1;
        return result;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        print_help(result.messages, program);
        result.to_stdout = true;
        return result;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        result.messages = "tandoscan " TANDOSCAN_VERSION "\n";
        result.to_stdout = true;
        return result;
    }
    parser(result).run(argc, argv);
    return result;
}

std::int64_t min_copies_of(const run_options& o, std::int64_t size) {
    std::int64_t min = o.min_num_reps;
    if (!o.copies.empty())
        min = o.copies[static_cast<std::size_t>(
            std::min<std::int64_t>(size, static_cast<std::int64_t>(o.copies.size())) - 1)];
    if (o.min_length > 0) min = std::max<std::int64_t>(min, (o.min_length + size - 1) / size);
    return min;
}

std::string command_line_text(int argc, const char* const* argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) line += ' ';
        append_shell_word(line, argv[i] != nullptr ? argv[i] : "");
    }
    return line;
}

}  // namespace tandoscan
