// The threaded pipeline must hand out parts that, written as the driver
// writes them, are exactly what the plain composition of scanner, filter
// and writers gives, record by record and size by size, for any number of
// threads, any range length and any budget.
#include "work/pipeline.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <tuple>

#include "format/bed_writer.h"
#include "format/feature_writer.h"
#include "format/flank_writer.h"
#include "format/gff_writer.h"
#include "format/locus_notes.h"
#include "format/index_writer.h"
#include "format/report_writer.h"
#include "memory_source.h"
#include "output/outputs.h"
#include "part_writer.h"
#include "scan/filter.h"
#include "scan_support.h"
#include "work/pass.h"

namespace tandoscan {
namespace {

using namespace testing_support;

using testing_support::memory_source;
using testing_support::part_writer;
using testing_support::same_streams;
using testing_support::streams;

pipeline_settings settings_of(int threads, std::int64_t range, std::uint64_t budget = 0) {
    pipeline_settings s;
    s.threads = threads;
    s.range_bases = range;
    s.budget_bytes = budget;
    return s;
}

// Every part of `fasta` as the pipeline hands it out, written by `writer`
// as it comes (a part let go frees its read-ahead), and shown to `look`
// first; the last one must end the input.
void write_all(const std::string& fasta, const scan_plan& scan, const format_plan& format,
               const pipeline_settings& settings, part_writer& writer,
               const std::function<void(const part&)>& look = {}) {
    fasta_reader reader(std::make_unique<memory_source>(fasta));
    pipeline work(scan, format, reader, settings);
    part p;
    while (work.next(p)) {
        if (look) look(p);
        writer.write(p);
    }
    EXPECT_TRUE(writer.ended()) << "no part ended the input";
}

streams through_pipeline(const std::string& fasta, const run_options& o,
                         const pipeline_settings& settings) {
    const std::vector<output> outputs = make_outputs(o);
    const format_plan format = plan_formats(outputs);
    const scan_plan scan = uniform_plan(o.range_start, o.range_end, o.min_num_reps);
    part_writer writer(format, sinks_of(outputs));
    write_all(fasta, scan, format, settings, writer);
    return writer.written();
}

// The same run composed plainly, for the report, index, flank, feature,
// BED and GFF3 outputs: one unit size at a time over the whole record,
// the whole pass at once, each writer called by hand; the GFF3 lines of a
// record from all its kept repeats, sorted at the end, and its head line
// when it has some; the line the writer adds after each record's read
// line, and at the end.
streams plainly(const std::string& fasta, const run_options& o) {
    fasta_reader reader(std::make_unique<memory_source>(fasta));
    sequence_record record;
    streams s;
    s.files.resize(6);
    s.heads.resize(6);
    std::string& report = s.files[0];
    std::string& index = s.files[1];
    std::string& flank = s.files[2];
    std::string& feature = s.files[3];
    std::string& bed = s.files[4];
    std::string& gff = s.files[5];
    const gff_record_list gff_heads;
    while (read_fasta(reader, record, s.log) == read_status::record) {
        const char* dna = record.bases.data();
        const std::int64_t bases = record.bases.size();
        s.log += " total bases read=" + std::to_string(bases) + " \n";
        repeat_table all_kept;
        for (std::int64_t size = o.range_start; size <= o.range_end && bases > 0; ++size) {
            repeat_table table;
            testing_support::scan_one(table, dna, bases, size, o.min_num_reps);
            if (table.empty()) continue;
            std::int64_t rank = 0;
            for (repeat_record& r : table) r.id = ++rank;
            const std::int64_t kept = filter_repeats(table, dna);
            append_report_lines(report, table, dna, record.name);
            std::string pass_flank;
            std::vector<entry_mark> marks;
            print_tnd_sql(table, dna, bases, o.chrom_label, pass_flank, marks);
            append_index_lines(index, pass_flank, marks, o.chrom_label, flank.size());
            flank += pass_flank;
            print_morv_file(table, dna, o.mchrom_label, feature);
            print_ucsc_file(table, dna, o.uchrom_label, o.offset, bed);
            append_filter_progress(s.log, static_cast<std::int64_t>(table.size()), kept);
            append_sql_progress(s.log, kept);
            append_morv_progress(s.log, kept);
            append_ucsc_progress(s.log, kept);
            for (const repeat_record& r : table)
                if (r.id >= 0) all_kept.push_back(r);
        }
        std::sort(all_kept.begin(), all_kept.end(),
                  [](const repeat_record& a, const repeat_record& b) {
                      return std::tuple(a.start, a.stop, a.length) <
                             std::tuple(b.start, b.stop, b.length);
                  });
        const record_view view{record.name, dna, bases, record.id};
        if (append_gff_lines(gff, all_kept, view) > 0)
            gff_heads.append_record_head(s.heads[5], view);
    }
    s.log += " total bases read=0 \n";
    return s;
}

// Records of many lengths, rich in repeats and runs of n, one without bases.
std::string make_fasta(std::uint64_t seed, int longest) {
    std::mt19937_64 rng(seed);
    std::string fasta;
    const int lengths[] = {0, 1, 7, 300, longest / 24, longest / 3, longest};
    for (int r = 0; r < 9; ++r) {
        fasta += ">rec" + std::to_string(r) + " test\n";
        int length = lengths[rng() % 7];
        std::string bases;
        while (static_cast<int>(bases.size()) < length) {
            int kind = static_cast<int>(rng() % 10);
            if (kind < 3) {
                std::string unit;
                for (int i = 1 + static_cast<int>(rng() % 9); i > 0; --i) unit += "acgt"[rng() % 4];
                for (int c = 1 + static_cast<int>(rng() % 12); c > 0; --c) bases += unit;
            } else if (kind == 3) {
                bases += std::string(1 + rng() % 200, 'N');
            } else {
                bases += "ACGTacgt"[rng() % 8];
            }
        }
        bases.resize(static_cast<std::size_t>(length));
        for (std::size_t i = 0; i < bases.size(); i += 60) fasta += bases.substr(i, 60) + "\n";
    }
    return fasta;
}

// Every output whose records carry a label, and the GFF3 file.
run_options all_outputs(int lo, int hi, int min) {
    run_options o;
    o.range_start = lo;
    o.range_end = hi;
    o.min_num_reps = min;
    o.offset = -3;
    o.chrom_label = "c7";
    o.uchrom_label = "u7";
    o.mchrom_label = "m7";
    for (const char* option : {"-sql", "-ucsc", "-morv", "-gff"}) o.ask(option, "");
    return o;
}

TEST(Pipeline, SameBytesForAnyThreadsAndRanges) {
    struct setting {
        int lo, hi, min;
    };
    const setting settings[] = {{1, 6, 3}, {1, 12, 2}, {2, 5, 1}, {3, 3, 4}, {5, 2, 3}};
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        for (const setting& st : settings) {
            // With one copy every position is a repeat: keep those records short.
            const std::string fasta = make_fasta(seed, st.min == 1 ? 6000 : 120000);
            const run_options o = all_outputs(st.lo, st.hi, st.min);
            const streams want = plainly(fasta, o);
            for (int threads : {1, 2, 5})
                for (std::int64_t range :
                     {std::int64_t{1} << 22, std::int64_t{997}, std::int64_t{64}})
                    EXPECT_TRUE(
                        same_streams(through_pipeline(fasta, o, settings_of(threads, range)), want))
                        << "seed " << seed << " sizes " << st.lo << "-" << st.hi << " min "
                        << st.min << " threads " << threads << " range " << range;
        }
    }
}

// Small records made a group at a time as one part: the same bytes on
// every stream as record by record (no record with bases grouped), records
// without bases and long records among them, at any number of threads and
// under a tiny budget, with the group's parts and passes marked or not;
// with the sorted outputs too, the separators of the ExpansionHunter
// catalog and the GFF3 file's list of records; and the index, made from
// the flank file's marks record by record as the group is written.
TEST(Pipeline, GroupsOfSmallRecordsWriteTheSameBytes) {
    std::string fasta;
    std::mt19937_64 rng(11);
    for (int r = 0; r < 3000; ++r) {
        fasta += ">s" + std::to_string(r) + (r % 7 == 0 ? " more words\n" : "\n");
        // Some records long enough for the ExpansionHunter catalog's flanks.
        const int length = r % 500 == 3   ? 40000
                           : r % 250 == 1 ? 2400
                                          : static_cast<int>(rng() % 300);
        for (int i = 0; i < length; ++i) {
            fasta += "acgtN"[rng() % (r % 5 == 0 ? 5 : 2)];
            if (i % 60 == 59) fasta += '\n';
        }
        fasta += '\n';
    }
    run_options plain = all_outputs(1, 6, 2);
    plain.outputs.clear();
    plain.ask("-morv", "");
    plain.ask("-ucsc", "");
    plain.names_on = true;
    run_options sorted = plain;
    for (const char* option : {"-gff", "-trgt", "-eh", "-stats"}) sorted.ask(option, "");
    // The flank file is large: fewer repeats for it.
    run_options indexed = plain;
    indexed.min_num_reps = 4;
    indexed.ask("-sql", "");
    for (const run_options* o : {&plain, &sorted, &indexed})
        for (int threads : {1, 3})
            for (std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{1}}) {
                pipeline_settings alone = settings_of(threads, std::int64_t{1} << 22, budget);
                alone.small_record = 0;
                const streams want = through_pipeline(fasta, *o, alone);
                for (bool mark_passes : {false, true}) {
                    pipeline_settings grouped = settings_of(threads, std::int64_t{1} << 22, budget);
                    grouped.mark_passes = mark_passes;
                    EXPECT_TRUE(same_streams(through_pipeline(fasta, *o, grouped), want))
                        << threads << " threads, budget " << budget
                        << (o == &sorted    ? ", sorted"
                            : o == &indexed ? ", indexed"
                                            : "")
                        << (mark_passes ? ", passes marked" : "");
                }
            }
}

// The GFF3 lines of loci made plainly: a record's kept repeats of every
// size sorted, widened by their partial copies, and two joined whenever
// they overlap or lie within the gap (any two, not only neighbours), the
// loci then those whose members are joined through others; each locus
// must be a run of the sorted repeats.
std::string plain_loci_gff(const std::string& fasta, const run_options& o) {
    fasta_reader reader(std::make_unique<memory_source>(fasta));
    sequence_record record;
    std::string log, gff;
    const gff_locus_formatter writer;
    while (read_fasta(reader, record, log) == read_status::record) {
        const char* dna = record.bases.data();
        const std::int64_t bases = record.bases.size();
        std::vector<locus_member> members;
        for (std::int64_t size = o.range_start; size <= o.range_end && bases > 0; ++size) {
            repeat_table table;
            testing_support::scan_one(table, dna, bases, size, o.min_num_reps);
            std::int64_t rank = 0;
            for (repeat_record& r : table) r.id = ++rank;
            filter_repeats(table, dna);
            for (const repeat_record& r : table)
                if (r.id >= 0) members.push_back(widen(r, dna, bases));
        }
        std::sort(members.begin(), members.end(), [](const locus_member& a, const locus_member& b) {
            return std::tuple(a.repeat.start, a.repeat.stop, a.repeat.length) <
                   std::tuple(b.repeat.start, b.repeat.stop, b.repeat.length);
        });
        std::vector<std::size_t> parent(members.size());
        for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
        const auto find = [&](std::size_t x) {
            while (parent[x] != x) x = parent[x] = parent[parent[x]];
            return x;
        };
        const std::int64_t gap = o.loci_gap;
        for (std::size_t i = 0; i < members.size(); ++i)
            for (std::size_t j = i + 1; j < members.size(); ++j) {
                const locus_member &a = members[i], &b = members[j];
                // A partial copy reaches fewer than a unit (at most 1500) back.
                if (b.repeat.start > a.to + gap + 1500) break;
                if (b.from <= a.to + gap && a.from <= b.to + gap) parent[find(j)] = find(i);
            }
        locus_table loci;
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i == 0 || find(i) != find(i - 1)) {
                for (const locus& l : loci.loci)
                    EXPECT_NE(find(l.first), find(i)) << "a locus that is no run of repeats";
                loci.loci.push_back({members[i].from, members[i].to, i, 0});
            }
            locus& l = loci.loci.back();
            l.from = std::min(l.from, members[i].from);
            l.to = std::max(l.to, members[i].to);
            ++l.count;
            loci.members.push_back(members[i]);
        }
        const record_view view{record.name, dna, bases, record.id};
        locus_batch batch;
        note_loci(loci, loci.loci, view, batch);
        writer.append_loci(batch, view, gff);
    }
    return gff;
}

// Loci across ranges: a locus that reaches over a range's end, or over
// several ranges (a gap of 1,000 joins nearly all), must be made whole by
// the range it begins in; the GFF3 lines are those of the plain rule, and
// every file the same, at any number of threads, range length, with small
// records grouped or not, and with a group's passes marked or not.
TEST(Pipeline, LociAreTheSameAcrossRangesThreadsAndGroups) {
    std::string fasta = make_fasta(2, 30000);
    // A record of short records' length, of dense loci.
    fasta += ">dense\n";
    for (int i = 0; i < 300; ++i) fasta += i % 3 == 0 ? "acacacacgtttttt" : "gagagagcaaaa";
    fasta += "\n";
    run_options o = all_outputs(1, 6, 3);
    o.outputs.clear();
    o.names_on = true;
    for (const char* option : {"-gff", "-trgt", "-hipstr", "-longtr", "-gangstr", "-eh", "-stats"})
        o.ask(option, "");
    const std::vector<output> outputs = make_outputs(o);
    std::size_t gff = 0;
    while (outputs[gff].what != "GFF3 file") ++gff;
    for (int gap : {0, 7, 1000}) {
        o.loci_gap = gap;
        const std::string want_gff = plain_loci_gff(fasta, o);
        pipeline_settings alone = settings_of(1, std::int64_t{1} << 22);
        alone.small_record = 0;
        alone.loci_gap = gap;
        const streams want = through_pipeline(fasta, o, alone);
        EXPECT_EQ(want.files[gff], want_gff) << "gap " << gap;
        // (A gap of 1,000 joins nearly everything.)
        for (const char* kind : {"simple", "interrupted", "compound"}) {
            if (gap == 1000) break;
            EXPECT_NE(want_gff.find(std::string("locus_kind=") + kind), std::string::npos)
                << "gap " << gap << ": no " << kind << " locus";
        }
        for (int threads : {1, 3})
            for (std::int64_t range : {std::int64_t{1} << 22, std::int64_t{997}, std::int64_t{64}})
                for (std::int64_t small : {std::int64_t{0}, std::int64_t{16} << 10})
                    for (bool mark_passes : {false, true}) {
                        // (A tiny budget with passes marked: the sorted
                        // outputs of a record a window at a time.)
                        pipeline_settings s = settings_of(threads, range, mark_passes ? 1 : 0);
                        s.small_record = small;
                        s.loci_gap = gap;
                        s.mark_passes = mark_passes;
                        EXPECT_TRUE(same_streams(through_pipeline(fasta, o, s), want))
                            << "gap " << gap << " threads " << threads << " range " << range
                            << " small " << small << (mark_passes ? ", passes marked" : "");
                    }
    }
}

// The sorted outputs of a record whose hits pass the budget are made a
// window of positions at a time (the sizes of one copy resuming their
// scan, a locus left open from window to window): the same bytes as the
// record's hits all at once, for a plan with sizes of one copy among
// others (long records whole) and one without (records of a range).
TEST(Pipeline, SortedOutputsInWindowsAreThoseOfTheWholeRecord) {
    std::string fasta = make_fasta(5, 150000);
    fasta += ">long\n";
    std::mt19937_64 rng(77);
    for (int i = 0; i < 9000; ++i)
        fasta +=
            i % 5 == 0 ? std::string("acacacacgtt") : std::string(1, "gagagcaaaaa"[rng() % 11]);
    fasta += "\n";
    run_options o;
    o.names_on = true;
    for (const char* option : {"-gff", "-trgt", "-hipstr", "-stats"}) o.ask(option, "");
    scan_plan one_copy = uniform_plan(1, 7, 3);
    one_copy.min_copies[0] = 1;
    one_copy.min_copies[4] = 2;
    const scan_plan copies = uniform_plan(1, 7, 2);
    for (const scan_plan* scan : {static_cast<const scan_plan*>(&one_copy), &copies})
        for (std::int64_t gap : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{9}}) {
            o.loci_gap = static_cast<int>(gap);
            // (Outputs of their own for each run: the summary counts.)
            const auto run = [&](const pipeline_settings& settings) {
                const std::vector<output> outputs = make_outputs(o);
                const format_plan format = plan_formats(outputs);
                part_writer writer(format, sinks_of(outputs));
                write_all(fasta, *scan, format, settings, writer);
                return writer.written();
            };
            pipeline_settings whole = settings_of(1, std::int64_t{1} << 22);
            whole.loci_gap = gap;
            const streams want = run(whole);
            for (int threads : {1, 3})
                for (std::int64_t range : {std::int64_t{1} << 22, std::int64_t{997}}) {
                    pipeline_settings s = settings_of(threads, range, 1);
                    s.loci_gap = gap;
                    EXPECT_TRUE(same_streams(run(s), want))
                        << (scan == &one_copy ? "one copy" : "copies") << " gap " << gap
                        << " threads " << threads << " range " << range;
                }
        }
}

// A budget of a byte holds every task but the one being written until the
// writer has taken all that was made, cuts the scan of a short record into
// groups of one unit size and the one-copy scan of a long one into pieces
// of one hit; a budget of a few parts lets some tasks run ahead. Neither
// may change a byte, nor wait for good, at any number of threads.
TEST(Pipeline, SameBytesUnderATinyBudget) {
    struct setting {
        int lo, hi, min;
        std::int64_t range;
    };
    const setting settings[] = {{1, 12, 2, 997},
                                {1, 12, 2, std::int64_t{1} << 22},
                                {1, 6, 1, 997},
                                {1, 20, 1, std::int64_t{1} << 22},
                                {2, 5, 3, 64}};
    for (const setting& st : settings) {
        const std::string fasta = make_fasta(4, st.min == 1 ? 6000 : 120000);
        const run_options o = all_outputs(st.lo, st.hi, st.min);
        const streams want = plainly(fasta, o);
        for (int threads : {1, 2, 5})
            for (std::uint64_t budget : {std::uint64_t{1}, std::uint64_t{40000}})
                EXPECT_TRUE(same_streams(
                    through_pipeline(fasta, o, settings_of(threads, st.range, budget)), want))
                    << "sizes " << st.lo << "-" << st.hi << " min " << st.min << " range "
                    << st.range << " threads " << threads << " budget " << budget;
    }
}

// Under a limit of the address space that leaves the work's own least
// room (every task but the head held back as soon as it takes any), a
// little more (held back now and then) or plenty, the same bytes as the
// plain composition, at any number of threads. Each in a child process,
// which the limit stays in.
TEST(Pipeline, SameBytesUnderALimitOfTheAddressSpace) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtimes map more than any such limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizers' runtimes map more than any such limit";
#endif
#endif
    const std::string fasta = make_fasta(5, 120000);
    const run_options o = all_outputs(1, 12, 2);
    const streams want = plainly(fasta, o);
    const std::vector<output> outputs = make_outputs(o);
    const format_plan format = plan_formats(outputs);
    const scan_plan scan = uniform_plan(o.range_start, o.range_end, o.min_num_reps);
    for (std::uint64_t room_mib : {96, 112, 4096}) {
        for (int threads : {1, 5}) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                // What the test gathers takes its room before the limit.
                part_writer writer(format, sinks_of(outputs));
                writer.reserve_like(want);
                std::ifstream statm("/proc/self/statm");
                std::uint64_t pages = 0;
                statm >> pages;
                rlimit l{};
                ::getrlimit(RLIMIT_AS, &l);
                l.rlim_cur =
                    pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + (room_mib << 20);
                if (::setrlimit(RLIMIT_AS, &l) != 0) ::_exit(2);
                try {
                    write_all(fasta, scan, format, settings_of(threads, 997), writer);
                    ::_exit(same_streams(writer.written(), want) ? 0 : 1);
                } catch (...) {
                    ::_exit(3);
                }
            }
            int status = -1;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << room_mib << " MiB of room, " << threads << " threads: status " << status;
        }
    }
}

// Records whose one pass (unit size 2) holds `repeats` repeats: "acacacg"
// is one repeat of "ac".
std::string batchy_fasta(int records, std::size_t repeats = 2 * PASS_BATCH + 100) {
    std::string fasta;
    for (int r = 0; r < records; ++r) {
        fasta += ">b" + std::to_string(r) + "\n";
        for (std::size_t i = 0; i < repeats; ++i) fasta += "acacacg";
        fasta += "\n";
    }
    return fasta;
}

// What the writing loop writes between two of its stops (a cut, a part's
// end), for each stop at which it writes something.
struct written_piece {
    std::vector<std::string> files;
    std::string log;
    bool operator==(const written_piece&) const = default;
};

std::vector<written_piece> pieces_written(const std::string& fasta, const scan_plan& scan,
                                          const format_plan& format,
                                          const pipeline_settings& settings) {
    part_writer writer(format);
    const std::size_t n = format.formatters.size();
    std::vector<std::size_t> sizes(n + 1, 0);
    std::vector<written_piece> pieces;
    writer.at_each_stop([&] {
        const streams& s = writer.written();
        written_piece w;
        bool any = false;
        for (std::size_t i = 0; i < n; ++i) {
            w.files.push_back(s.files[i].substr(sizes[i]));
            any = any || !w.files.back().empty();
            sizes[i] = s.files[i].size();
        }
        w.log = s.log.substr(sizes[n]);
        any = any || !w.log.empty();
        sizes[n] = s.log.size();
        if (any) pieces.push_back(std::move(w));
    });
    write_all(fasta, scan, format, settings, writer);
    return pieces;
}

// A long record's dense pass is made in pieces by several tasks; written,
// its parts must be those one builder makes of the whole pass, cut at the
// same repeats (a shared log file's lines interleave at part edges), the
// last one with the progress lines, also when the pass ends on a part's
// edge and when a piece spans ranges.
TEST(Pipeline, DensePassInPiecesMakesTheSameParts) {
    const report_formatter report;
    const bed_formatter bed({"u", false}, 0, false);
    const format_plan format{{&report, &bed}};
    const scan_plan scan = uniform_plan(2, 2, 2);
    const std::size_t piece = 4 * PASS_BATCH;
    for (std::size_t repeats : {3 * piece, 3 * piece + 1, 5 * piece - 1, 2 * piece - PASS_BATCH}) {
        const std::string fasta = batchy_fasta(2, repeats);
        const std::vector<written_piece> want =
            pieces_written(fasta, scan, format, settings_of(1, std::int64_t{1} << 30));
        // Each record's read lines, its parts (one more, of the progress
        // lines alone, when the last part is full), then the input's end.
        const std::size_t parts =
            (repeats + PASS_BATCH - 1) / PASS_BATCH + (repeats % PASS_BATCH == 0 ? 1 : 0);
        ASSERT_EQ(want.size(), 2 * (1 + parts) + 1);
        EXPECT_NE(want[parts].log.find("AFTER FILTERS nreps="), std::string::npos);
        for (int threads : {1, 2, 5})
            for (std::int64_t range : {std::int64_t{7} * 1000, std::int64_t{7} * 30011})
                for (std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{1}}) {
                    const std::vector<written_piece> got =
                        pieces_written(fasta, scan, format, settings_of(threads, range, budget));
                    ASSERT_EQ(got.size(), want.size())
                        << "repeats " << repeats << " threads " << threads << " range " << range
                        << " budget " << budget;
                    for (std::size_t i = 0; i < want.size(); ++i)
                        ASSERT_TRUE(got[i] == want[i])
                            << "repeats " << repeats << " threads " << threads << " range " << range
                            << " budget " << budget << ": piece " << i;
                }
    }
}

// A record whose ID is long has its passes cut into parts of fewer
// repeats (a part is made whole before it is written, and every line of a
// file naming records by ID holds the ID): the parts join up to the bytes
// of a record named alike with a short ID, a dense pass in pieces across
// ranges included, its last piece ending in several parts.
TEST(Pipeline, LongIdCutsPartsNotBytes) {
    const report_formatter report;
    const bed_formatter bed({"u", false}, 0, false);
    const format_plan format{{&report, &bed}};
    const scan_plan scan = uniform_plan(2, 2, 2);
    const std::size_t repeats = 3 * 4 * PASS_BATCH + 21;
    // Both headers name the record "b" and 29 x (the report's name); the
    // first one's ID is 64 KiB long.
    const std::string bases = batchy_fasta(1, repeats).substr(3);
    const std::string long_id = ">b" + std::string(std::size_t{64} << 10, 'x') + "\n" + bases;
    const std::string short_id = ">b" + std::string(29, 'x') + "\n" + bases;
    const std::size_t per_part = PART_ID_BYTES / ((std::size_t{64} << 10) + 1);
    part_writer short_writer(format);
    write_all(short_id, scan, format, settings_of(1, std::int64_t{1} << 30), short_writer);
    const streams& want = short_writer.written();
    for (int threads : {1, 2, 5})
        for (std::int64_t range : {std::int64_t{7} * 1000, std::int64_t{1} << 30})
            for (std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{1}}) {
                std::size_t parts = 0;
                std::ptrdiff_t most_lines = 0;
                part_writer writer(format);
                write_all(long_id, scan, format, settings_of(threads, range, budget), writer,
                          [&](const part& p) {
                              ++parts;
                              most_lines = std::max(
                                  most_lines,
                                  std::count(p.texts.at(1).begin(), p.texts.at(1).end(), '\n'));
                          });
                EXPECT_GE(parts, repeats / per_part);
                EXPECT_LE(most_lines, static_cast<std::ptrdiff_t>(per_part));
                EXPECT_TRUE(same_streams(writer.written(), want))
                    << threads << " threads, range " << range << ", budget " << budget;
            }
}

// A formatter that counts its batches and does something at one of them.
class probe_formatter final : public formatter {
public:
    explicit probe_formatter(std::function<void(int)> at_batch) : at_batch_(std::move(at_batch)) {}
    std::int64_t append_batch(const repeat_table&, const record_view&, std::string&,
                              std::vector<entry_mark>&) const override {
        at_batch_(++batches_);
        return 0;
    }
    int batches() const { return batches_.load(); }

private:
    std::function<void(int)> at_batch_;
    mutable std::atomic<int> batches_{0};
};

// Takes everything in order, as the driver does.
void drain(pipeline& work) {
    part p;
    while (work.next(p)) {}
}

// Memory running out in a task, at its first batch or a later one, or in
// the reader: the consumer gets std::bad_alloc instead of waiting for
// good, at any number of threads.
TEST(Pipeline, MemoryRunningOutReachesTheConsumer) {
    const std::string fasta = batchy_fasta(6);
    const scan_plan scan = uniform_plan(2, 2, 3);
    for (int threads : {1, 2, 5}) {
        for (int fail_at : {1, 4, 11}) {
            probe_formatter probe([&](int batch) {
                if (batch == fail_at) throw std::bad_alloc();
            });
            const format_plan format{{&probe}};
            fasta_reader reader(std::make_unique<memory_source>(fasta));
            pipeline work(scan, format, reader, settings_of(threads, std::int64_t{4} << 20));
            EXPECT_THROW(drain(work), std::bad_alloc) << threads << " threads, batch " << fail_at;
        }
        // The reader's second read of the source fails: it has read some
        // of the records, not the input's end.
        class failing_source final : public input_source {
        public:
            explicit failing_source(std::string text) : inner_(std::move(text)) {}
            long read(char* buffer, std::size_t n) override {
                if (++reads_ == 2) throw std::bad_alloc();
                return inner_.read(buffer, n);
            }

        private:
            memory_source inner_;
            int reads_ = 0;
        };
        const report_formatter report;
        const format_plan format{{&report}};
        fasta_reader reader(std::make_unique<failing_source>(fasta));
        pipeline work(scan, format, reader, settings_of(threads, std::int64_t{4} << 20));
        EXPECT_THROW(drain(work), std::bad_alloc) << threads << " threads, in the reader";
    }
}

// Cancelling stops the passes at work at their next batch: with every
// worker held inside a batch, not one batch more is begun once they are
// let go, though every record holds three.
TEST(Pipeline, CancelStopsRunningPassesBetweenBatches) {
    const std::string fasta = batchy_fasta(12);
    const scan_plan scan = uniform_plan(2, 2, 3);
    for (int threads : {1, 3}) {
        std::mutex m;
        std::condition_variable cv;
        int held = 0;
        bool go = false;
        probe_formatter probe([&](int) {
            std::unique_lock lock(m);
            ++held;
            cv.notify_all();
            cv.wait(lock, [&] { return go; });
        });
        const format_plan format{{&probe}};
        fasta_reader reader(std::make_unique<memory_source>(fasta));
        {
            pipeline work(scan, format, reader, settings_of(threads, std::int64_t{4} << 20));
            EXPECT_EQ(work.workers(), threads);
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return held == work.workers(); });
            work.cancel();
            go = true;
            cv.notify_all();
        }
        EXPECT_EQ(probe.batches(), threads);
    }
}

}  // namespace
}  // namespace tandoscan
