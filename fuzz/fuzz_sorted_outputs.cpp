// Fuzz target: a whole run in-process with the outputs that take every unit
// size at once, sorted (GFF3, the TRGT, HipSTR, LongTR, GangSTR and
// ExpansionHunter catalogs) and the summary, of repeats or of loci.
//
// Input layout: bytes 0 to 3 choose the options (unit sizes within 1..12,
// a minimum of 1..5 (1 only for small files), a minimum length, the thread
// count, loci and their gap); the rest is the FASTA file. Checked
// afterwards:
//   - the status is 0, 4 (a record without an ID, or with an earlier
//     record's) or 88 (not FASTA); 2 too for input that begins like gzip;
//   - with status 0: every sorted output holds one line per reported
//     repeat, or with loci per locus (less those a catalog says it left
//     out), the GFF3 head comes first and its features are sorted within
//     each record, with unique IDs; with loci each repeat's feature
//     follows its locus's, whose ID is its Parent, within its span, and
//     the loci lie more than the gap apart; the JSON array is closed; the
//     summary's total is the report's count, or the loci's.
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
    const bool loci = (data[1] & 0x80) != 0;
    if (loci) o.loci_gap = data[0] / 12;
    const std::string_view fasta(reinterpret_cast<const char*>(data) + 4, size - 4);

    fuzzrun::scratch_dir dir;
    const std::string d = dir.path + "/";
    fuzzrun::spill(d + "in.fa", fasta);
    o.dna_file = d + "in.fa";
    for (const char* option : {"-gff", "-trgt", "-hipstr", "-longtr", "-gangstr", "-eh", "-stats"})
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
    std::size_t features = 0, members = 0;
    std::set<std::string> ids, seqids_done;
    std::string seqid, parent;
    std::tuple<std::int64_t, std::int64_t, std::int64_t> last{0, 0, 0};
    std::int64_t locus_from = 0, locus_to = 0, last_locus_to = -1;  // -1: no locus yet
    for (std::size_t i = 1; i < gff.size(); ++i) {
        if (gff[i].rfind("##sequence-region ", 0) == 0) {
            expect(features == 0 && !loci, "a sequence-region line after a feature, or of loci");
            continue;
        }
        const std::vector<std::string> c = split(gff[i], '\t');
        expect(c.size() == 9, "a GFF3 feature without nine columns");
        const std::string id = c[8].substr(3, c[8].find(';') - 3);
        const std::int64_t from = std::atoll(c[3].c_str()), to = std::atoll(c[4].c_str());
        expect(from >= 1 && from <= to, "a GFF3 feature's bounds");
        expect(ids.insert(id).second, "a GFF3 ID twice");
        if (c[0] != seqid) {
            expect(seqids_done.insert(c[0]).second, "a record's features are not together");
            seqid = c[0];
            last = {0, 0, 0};
            last_locus_to = -1;
        }
        if (loci && c[2] == "repeat_region") {
            expect(last_locus_to < 0 || from - 1 > last_locus_to + o.loci_gap,
                   "two loci within the gap");
            locus_from = from;
            locus_to = last_locus_to = to;
            parent = id;
            ++features;
            continue;
        }
        const std::tuple<std::int64_t, std::int64_t, std::int64_t> at{
            from, to, std::atoll(c[8].substr(c[8].rfind("period=") + 7).c_str())};
        expect(last < at, "GFF3 features out of order");
        last = at;
        if (loci) {
            expect(c[8].size() > parent.size() + 8 &&
                       c[8].substr(c[8].size() - parent.size() - 8) == ";Parent=" + parent,
                   "a repeat's Parent is not the locus before it");
            expect(from >= locus_from && to <= locus_to, "a repeat outside its locus");
        } else {
            ++features;
        }
        ++members;
    }
    expect(members == reported, "GFF3 features are not the reported repeats");
    // Each catalog holds a line per repeat, or per locus, less those it left out.
    const std::size_t lines = features;
    const auto held = [&](const char* file, const char* count) {
        std::size_t n = lines_of(slurp(d + file)).size();
        if (count != nullptr) n += static_cast<std::size_t>(number_after(err, count));
        return n == lines;
    };
    expect(held("o_tnd.trgt.bed", " TRGT catalog: "), "TRGT lines and those left out");
    expect(held("o_tnd.gangstr.bed", nullptr), "GangSTR lines");
    expect(held("o_tnd.hipstr.bed", " HipSTR catalog: "), "HipSTR lines and those left out");
    expect(held("o_tnd.longtr.bed", " LongTR catalog: "), "LongTR lines and those left out");
    const std::string eh = slurp(d + "o_tnd.eh.json");
    expect(eh.rfind("[\n", 0) == 0 && eh.size() >= 5 && eh.substr(eh.size() - 3) == "\n]\n",
           "the JSON array is not closed");
    std::size_t entries = 0;
    for (const std::string& line : lines_of(eh)) entries += line.rfind("  {\"LocusId\": ", 0) == 0;
    expect(entries + static_cast<std::size_t>(number_after(err, " ExpansionHunter catalog: ")) ==
               lines,
           "ExpansionHunter loci and those left out");
    // The summary: its comment lines, its header, then the total row.
    const std::vector<std::string> stats = lines_of(slurp(d + "o_tnd.stats.tsv"));
    std::size_t head = 0;
    while (head < stats.size() && stats[head].rfind('#', 0) == 0) ++head;
    expect(stats.size() >= head + 2 && stats[head + 1].rfind("total\tall\t", 0) == 0 &&
               std::strtoull(stats[head + 1].c_str() + 10, nullptr, 10) == lines,
           "the summary's total is not the report's count, or the loci's");
    return 0;
}
