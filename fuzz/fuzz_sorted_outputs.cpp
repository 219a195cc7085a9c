// Fuzz target: a whole run in-process with the outputs that take every unit
// size at once, sorted (GFF3, the TRGT, HipSTR, GangSTR and ExpansionHunter
// catalogs) and the summary.
//
// Input layout: bytes 0 to 3 choose the options (unit sizes within 1..12,
// a minimum of 1..5 (1 only for small files), a minimum length, the thread
// count); the rest is the FASTA file. Checked afterwards:
//   - the status is 0, 4 (a record without an ID, or with an earlier
//     record's) or 88 (not FASTA); 2 too for input that begins like gzip;
//   - with status 0: every sorted output holds one line per reported
//     repeat (HipSTR and ExpansionHunter less those they say they left
//     out), the GFF3 head comes first and its features are sorted within
//     each record, with unique IDs; the JSON array is closed; the summary's
//     total is the report's count.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "run/driver.h"
#include "cli/options.h"
#include "run_support.h"

namespace {

using fuzzrun::expect;
using fuzzrun::lines_of;
using fuzzrun::slurp;

std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(sep, from);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(from));
            return parts;
        }
        parts.emplace_back(text.substr(from, at - from));
        from = at + 1;
    }
}

std::int64_t number_after(const std::string& text, std::string_view head) {
    const std::size_t at = text.find(head);
    expect(at != std::string::npos, "a left-out count is missing");
    return std::strtoll(text.c_str() + at + head.size(), nullptr, 10);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    tandoscan::run_options o;
    o.range_start = 1 + data[0] % 12;
    o.range_end = o.range_start + data[1] % 8;
    o.min_num_reps = 1 + data[2] % 5;
    if (o.min_num_reps == 1 && size - 4 > 96) o.min_num_reps = 2;
    o.min_length = (data[2] & 0x80) ? 1 + data[3] % 16 : 0;
    o.threads = 1 + (data[3] >> 7);
    o.names_on = (data[3] & 0x40) != 0;
    const std::string_view fasta(reinterpret_cast<const char*>(data) + 4, size - 4);

    fuzzrun::scratch_dir dir;
    const std::string d = dir.path + "/";
    fuzzrun::spill(d + "in.fa", fasta);
    o.dna_file = d + "in.fa";
    for (const char* option : {"-gff", "-trgt", "-hipstr", "-gangstr", "-eh", "-stats"})
        o.ask(option, d + "o");
    const int out_fd = fuzzrun::open_for_run(d + "out.txt");
    const int err_fd = fuzzrun::open_for_run(d + "err.txt");
    const int status = tandoscan::run_driver(o, out_fd, err_fd);
    ::close(out_fd);
    ::close(err_fd);

    const std::string err = slurp(d + "err.txt");
    const bool gzip_like = fasta.size() >= 2 && fasta[0] == '\x1f' && fasta[1] == '\x8b';
    expect(status == 0 || status == 4 || status == 88 || (gzip_like && status == 2),
           "a status other than 0, 4, 88 (or 2 for gzip)");
    if (status == 4)
        expect(err.find(" has no ID to name it by \n") != std::string::npos ||
                   err.find(" of an earlier record \n") != std::string::npos ||
                   err.find(", which holds a control byte \n") != std::string::npos,
               "status 4 without its message");
    if (status != 0) return 0;

    std::size_t reported = 0;
    for (const std::string& line : lines_of(slurp(d + "out.txt")))
        if (line.find(" Repeat: PATTERN ") != std::string::npos) ++reported;

    // GFF3: the head first, then the features, sorted within each record.
    const std::vector<std::string> gff = lines_of(slurp(d + "o_tnd.gff3"));
    expect(!gff.empty() && gff[0] == "##gff-version 3",
           "the GFF3 file does not begin with its version");
    std::size_t features = 0;
    std::set<std::string> ids, seqids_done;
    std::string seqid;
    std::tuple<std::int64_t, std::int64_t, std::int64_t> last{0, 0, 0};
    for (std::size_t i = 1; i < gff.size(); ++i) {
        if (gff[i].rfind("##sequence-region ", 0) == 0) {
            expect(features == 0, "a sequence-region line after a feature");
            continue;
        }
        const std::vector<std::string> c = split(gff[i], '\t');
        expect(c.size() == 9, "a GFF3 feature without nine columns");
        const std::tuple<std::int64_t, std::int64_t, std::int64_t> at{
            std::atoll(c[3].c_str()), std::atoll(c[4].c_str()),
            std::atoll(c[8].substr(c[8].rfind("period=") + 7).c_str())};
        if (c[0] != seqid) {
            expect(seqids_done.insert(c[0]).second, "a record's features are not together");
            seqid = c[0];
        } else {
            expect(last < at, "GFF3 features out of order");
        }
        last = at;
        expect(std::get<0>(at) >= 1 && std::get<0>(at) <= std::get<1>(at),
               "a GFF3 feature's bounds");
        expect(ids.insert(c[8].substr(0, c[8].find(';'))).second, "a GFF3 ID twice");
        ++features;
    }
    expect(features == reported, "GFF3 features are not the reported repeats");

    expect(lines_of(slurp(d + "o_tnd.trgt.bed")).size() == reported, "TRGT lines");
    expect(lines_of(slurp(d + "o_tnd.gangstr.bed")).size() == reported, "GangSTR lines");
    expect(lines_of(slurp(d + "o_tnd.hipstr.bed")).size() +
                   static_cast<std::size_t>(number_after(err, " HipSTR catalog: ")) ==
               reported,
           "HipSTR lines and those left out");
    const std::string eh = slurp(d + "o_tnd.eh.json");
    expect(eh.rfind("[\n", 0) == 0 && eh.size() >= 5 && eh.substr(eh.size() - 3) == "\n]\n",
           "the JSON array is not closed");
    std::size_t loci = 0;
    for (const std::string& line : lines_of(eh)) loci += line.rfind("  {\"LocusId\": ", 0) == 0;
    expect(loci + static_cast<std::size_t>(number_after(err, " ExpansionHunter catalog: ")) ==
               reported,
           "ExpansionHunter loci and those left out");
    // The summary: its comment lines, its header, then the total row.
    const std::vector<std::string> stats = lines_of(slurp(d + "o_tnd.stats.tsv"));
    std::size_t head = 0;
    while (head < stats.size() && stats[head].rfind('#', 0) == 0) ++head;
    expect(stats.size() >= head + 2 && stats[head + 1].rfind("total\tall\t", 0) == 0 &&
               std::strtoull(stats[head + 1].c_str() + 10, nullptr, 10) == reported,
           "the summary's total is not the report's count");
    return 0;
}
