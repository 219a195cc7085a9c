// Fuzz target: a whole run in-process, every output on.
//
// Input layout: bytes 0 to 5 choose the options (unit sizes within 1..12,
// a start above the end now and then, a minimum of 1..5 (1 only for files
// of up to 96 bytes), -header, the
// offset, the labels' length, the thread count); the rest is the FASTA
// file. Each input runs in a fresh directory. Checked afterwards:
//   - the status is 0, or 88 for a file that does not begin with '>'
//     (a file that begins like gzip may also end in a read error, 2);
//   - stderr ends with the line of its status;
//   - the report, the BED, feature, index and flank files all hold one
//     line or entry per repeat, in the same order, with the same keys;
//   - every index offset points just past the '>' header line of its
//     entry in the flank file;
//   - every reported repeat is really there in the record's bases (read by
//     the plain model of fasta_model.h): its unit text, its copies, its
//     stop, no n and no shorter period in its unit (not for gzip input,
//     whose records the model does not read).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "run/driver.h"
#include "fasta_model.h"
#include "cli/options.h"
#include "run_support.h"

namespace {

using fuzzrun::expect;
using fuzzrun::lines_of;
using fuzzrun::slurp;
using fuzzrun::spill;

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> cols;
    std::size_t from = 0;
    for (;;) {
        std::size_t tab = line.find('\t', from);
        cols.push_back(line.substr(from, tab == std::string::npos ? tab : tab - from));
        if (tab == std::string::npos) return cols;
        from = tab + 1;
    }
}

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::int64_t number(const std::string& text) {
    expect(!text.empty(), "an empty number");
    std::size_t used = 0;
    long long v = std::stoll(text, &used);
    expect(used == text.size(), "a number with trailing text");
    return v;
}

struct reported {
    std::string name, unit;
    std::int64_t length, times, start, stop, id;
};

// ">NAME Repeat: PATTERN UNIT LENGTH L TIMES T START S STOP E ID I \n"
reported parse_report_line(const std::string& line) {
    constexpr std::string_view kMark = " Repeat: PATTERN ";
    expect(!line.empty() && line[0] == '>', "a report line without '>'");
    std::size_t mark = line.rfind(kMark);
    expect(mark != std::string::npos, "a report line without PATTERN");
    reported r;
    r.name = line.substr(1, mark - 1);
    std::istringstream rest(line.substr(mark + kMark.size()));
    std::string w_length, w_times, w_start, w_stop, w_id;
    rest >> r.unit >> w_length >> r.length >> w_times >> r.times >> w_start >> r.start >> w_stop >>
        r.stop >> w_id >> r.id;
    expect(w_length == "LENGTH" && w_times == "TIMES" && w_start == "START" && w_stop == "STOP" &&
               w_id == "ID" && static_cast<bool>(rest),
           "a report line out of shape");
    expect(ends_with(line, " "), "a report line without its closing blank");
    return r;
}

std::string key_of(const std::string& label, std::int64_t start, const reported& r) {
    std::string key = label + "_" + std::to_string(start) + "_";
    key += r.length <= 16 ? r.unit : std::to_string(r.length);
    return key + "_" + std::to_string(r.times);
}

bool periodic(std::string_view unit) {
    for (std::size_t d = 1; d < unit.size(); ++d) {
        if (unit.size() % d != 0) continue;
        if (unit.substr(d) == unit.substr(0, unit.size() - d)) return true;
    }
    return false;
}

// The repeat is what the line says it is, in the record's bases.
void check_repeat(const reported& r, const std::string& bases, int min_reps) {
    const auto n = static_cast<std::int64_t>(bases.size());
    expect(r.length >= 1 && r.times >= min_reps, "a repeat below the minimum");
    expect(r.stop == r.start + r.length * r.times, "STOP is not START + LENGTH * TIMES");
    expect(r.start >= 1 && r.stop - 1 <= n, "a repeat outside its record");
    const std::string_view body(bases.data() + (r.start - 1),
                                static_cast<std::size_t>(r.length * r.times));
    for (std::size_t i = static_cast<std::size_t>(r.length); i < body.size(); ++i)
        expect(body[i] == body[i - static_cast<std::size_t>(r.length)],
               "a reported repeat is not a repeat");
    std::string unit(body.substr(1, static_cast<std::size_t>(r.length - 1)));
    unit += body[0];
    expect(r.unit == unit, "PATTERN is not the unit rotated by one");
    expect(unit.find('n') == std::string::npos, "a reported unit holds n");
    expect(!periodic(unit), "a reported unit repeats a shorter piece");
    if (r.times >= 2 && r.start >= 2) {
        const std::size_t before = static_cast<std::size_t>(r.start - 2);
        expect(bases[before] != bases[before + static_cast<std::size_t>(r.length)],
               "a repeat that reaches further to the left");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    tandoscan::run_options o;
    o.range_start = 1 + data[0] % 12;
    o.range_end = (data[0] & 0x80) ? o.range_start - 1 - data[1] % 2 : 1 + data[1] % 12;
    if (o.range_end < 1) o.range_end = 1;
    o.min_num_reps = 1 + data[2] % 5;
    // One copy makes every position a repeat, each with a flank entry of
    // up to a thousand bases: kept to small files, which reach the same
    // code, so that the target stays fast.
    if (o.min_num_reps == 1 && size - 6 > 96) o.min_num_reps = 2;
    o.header_on = (data[2] & 0x80) != 0;
    static constexpr int kOffsets[] = {0, 1, -1, 100, -1000000, INT_MAX, INT_MIN, 12345};
    o.offset = kOffsets[data[3] % 8];
    static constexpr const char* kLabels[] = {"7", "", "chrX", "chromosome"};
    o.chrom_label = kLabels[data[4] % 4];
    o.uchrom_label = kLabels[(data[4] >> 2) % 4];
    o.mchrom_label = kLabels[(data[4] >> 4) % 4];
    o.threads = 1 + (data[5] & 1);
    const std::string_view fasta(reinterpret_cast<const char*>(data) + 6, size - 6);

    fuzzrun::scratch_dir dir;
    const std::string d = dir.path + "/";
    spill(d + "in.fa", fasta);
    o.dna_file = d + "in.fa";
    for (const char* option : {"-sql", "-ucsc", "-morv"}) o.ask(option, d + "o");

    int out_fd = fuzzrun::open_for_run(d + "out.txt");
    int err_fd = fuzzrun::open_for_run(d + "err.txt");
    const int status = tandoscan::run_driver(o, out_fd, err_fd);
    ::close(out_fd);
    ::close(err_fd);

    const std::string out = slurp(d + "out.txt");
    const std::string err = slurp(d + "err.txt");
    const std::string index = slurp(d + "o_tnd.idx");
    const std::string flank = slurp(d + "o_tnd.tfa");
    const std::string feature = slurp(d + "o_tnd.feature");
    const std::string bed = slurp(d + "o_tnd.bed");

    // Input that begins like gzip (1f 8b) is read as gzip: its records are
    // not the raw bytes, and a damaged stream is a read error. Such input
    // is held to the promises that need no model of its records.
    const bool gzip_like = fasta.size() >= 2 && fasta[0] == '\x1f' && fasta[1] == '\x8b';
    const bool fasta_like = fasta.empty() || fasta[0] == '>';
    if (gzip_like)
        expect(status == 0 || status == 2 || status == 88,
               "a status other than 0, 2 or 88 for gzip");
    else
        expect(status == (fasta_like ? 0 : 88), "a status other than 0 for FASTA or 88 for not");
    if (status == 88)
        expect(ends_with(err, " FATAL ERROR: Sequence file NOT in FASTA format\n"),
               "status 88 without its message");
    else if (status == 2)
        expect(ends_with(err, "\nERROR - Cannot read dna input file " + o.dna_file + " \n"),
               "status 2 without its message");
    else
        expect(ends_with(err, " End of nucleotides. Exiting!\n"), "status 0 without the end line");

    // Output written before the input was refused is not lost either.
    std::vector<std::string> report = lines_of(out);
    expect(report.size() >= 2 &&
               report[0].rfind("Input Sequence File:" + o.dna_file + " Date: ", 0) == 0 &&
               report[1].empty(),
           "stdout does not begin with the date line and an empty line");
    report.erase(report.begin(), report.begin() + 2);

    std::vector<std::string> bed_lines = lines_of(bed);
    if (o.header_on) {
        expect(bed_lines.size() >= 2 &&
                   bed_lines[0] == "browser position " + o.uchrom_label + ":" +
                                       std::to_string(std::int64_t{o.offset} + 1) + "-" +
                                       std::to_string(std::int64_t{o.offset} + 1000000) &&
                   bed_lines[1] == "track name=Perfect_Tandem_Repeats color=127,127,0",
               "the BED header lines are wrong");
        bed_lines.erase(bed_lines.begin(), bed_lines.begin() + 2);
    }
    const std::vector<std::string> feature_lines = lines_of(feature);
    const std::vector<std::string> index_lines = lines_of(index);
    expect(bed_lines.size() == report.size() && feature_lines.size() == report.size() &&
               index_lines.size() == report.size(),
           "the outputs hold different numbers of repeats");

    // The records as the reader must have seen them, for the repeat checks.
    std::vector<fuzzmodel::model_record> records;
    for (const fuzzmodel::model_record& r : fuzzmodel::model_read_all(fasta, false))
        if (r.what == fuzzmodel::outcome::record) records.push_back(r);

    // Which record each report line belongs to, from the progress lines:
    // every " INFO: Program read" line starts a record, every "AFTER
    // FILTERS nreps=K" line stands for K report lines of that record.
    std::vector<std::size_t> owner;
    {
        std::size_t rec = 0;
        bool any = false;
        for (const std::string& line : lines_of(err)) {
            if (line.rfind(" INFO: Program read ", 0) == 0) {
                rec += any ? 1 : 0;
                any = true;
            } else if (line.rfind("AFTER FILTERS nreps=", 0) == 0) {
                expect(any, "a pass before any record");
                owner.insert(owner.end(), static_cast<std::size_t>(number(line.substr(20))), rec);
            }
        }
        expect(owner.size() == report.size(), "survivor counts do not add up to the report");
        expect(gzip_like || report.empty() || owner.back() < records.size(),
               "more records than the file holds");
    }

    std::uint64_t flank_pos = 0;
    for (std::size_t i = 0; i < report.size(); ++i) {
        const reported r = parse_report_line(report[i]);
        expect(r.length >= o.range_start && r.length <= o.range_end, "a unit size out of range");
        if (!gzip_like) {
            expect(r.name == records[owner[i]].name, "a report line with another record's name");
            check_repeat(r, records[owner[i]].bases, o.min_num_reps);
        }

        const std::vector<std::string> b = split_tabs(bed_lines[i]);
        expect(b.size() == 6 && b[0] == o.uchrom_label &&
                   number(b[1]) == r.start - 1 + std::int64_t{o.offset} &&
                   number(b[2]) == r.stop - 1 + std::int64_t{o.offset} &&
                   b[3] == key_of(o.uchrom_label, r.start + std::int64_t{o.offset}, r) &&
                   b[4] == "1000" && b[5] == "+",
               "a BED line does not match its report line");
        const std::vector<std::string> f = split_tabs(feature_lines[i]);
        expect(f.size() == 9 && f[0] == key_of(o.mchrom_label, r.start, r) &&
                   f[1] == o.mchrom_label && f[2] == "ZAF_STR" && f[3] == r.unit &&
                   number(f[4]) == r.times && number(f[5]) == r.length * r.times && f[6] == "+" &&
                   number(f[7]) == r.start && number(f[8]) == r.stop,
               "a feature line does not match its report line");
        const std::vector<std::string> x = split_tabs(index_lines[i]);
        const std::string key = key_of(o.chrom_label, r.start, r);
        expect(x.size() == 3 && x[0] == key && x[1] == o.chrom_label, "an index line out of shape");
        const auto at = static_cast<std::uint64_t>(number(x[2]));
        const std::string header = ">" + key + "\n";
        expect(
            at == flank_pos + header.size() && flank.compare(flank_pos, header.size(), header) == 0,
            "an index offset does not point past its entry's header line");
        // The entry's bases run to the next '>' or the end of the file.
        std::size_t next = flank.find('>', at);
        flank_pos = next == std::string::npos ? flank.size() : next;
        expect(flank[flank_pos - 1] == '\n', "a flank entry without its closing newline");
    }
    expect(flank_pos == flank.size(), "flank entries without index lines");
    return 0;
}
