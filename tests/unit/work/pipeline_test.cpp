// The threaded pipeline must hand out exactly what the plain composition
// of scanner, filter and writers gives, record by record and size by size,
// for any number of threads and any range length.
#include "work/pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <tuple>
#include <random>
#include <string>

#include "format/bed_writer.h"
#include "format/feature_writer.h"
#include "scan/filter.h"
#include "format/flank_writer.h"
#include "format/gff_writer.h"
#include "format/index_writer.h"
#include "memory_source.h"
#include "output/outputs.h"
#include "format/report_writer.h"
#include "scan_support.h"

namespace tandoscan {
namespace {

using testing_support::memory_source;

// Everything a run hands to its streams, in order: the log, then the
// report, index, flank, feature and BED text.
struct streams {
    std::string log;
    std::vector<std::string> files;
    bool operator==(const streams&) const = default;
};

// The part written as the driver writes it, through the run's outputs.
void add_part(streams& s, const pass_output& part, const std::vector<output>& outputs,
              const record_view& record) {
    s.files.resize(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const formatter& f = *outputs[i].format;
        if (!f.made_when_written()) {
            s.files[i] += part.texts.at(i);
            continue;
        }
        const std::size_t source = f.source_output();
        f.append_when_written(s.files[i], record, part.texts.at(source), part.marks,
                              s.files[source].size());
    }
    s.log += part.log;
}

streams through_pipeline(const std::string& fasta, const run_options& o, int threads,
                         std::int64_t range, std::uint64_t budget = 0) {
    fasta_reader reader(std::make_unique<memory_source>(fasta));
    const std::vector<output> outputs = make_outputs(o);
    const format_plan format = plan_formats(outputs);
    const scan_plan scan = scan_plan::uniform(o.range_start, o.range_end, o.min_num_reps);
    pipeline work(scan, format, reader, threads, range, budget);
    streams s;
    s.files.resize(outputs.size());
    for (;;) {
        record_job& job = work.next_record();
        s.log += job.read_log;
        if (job.status != read_status::record) break;
        pass_output part;
        const record_view record = job.view();
        // The sorted outputs' slot first, then the passes.
        if (job.has_sorted_slot(scan.sizes()))
            while (work.next_part(job, scan.sizes(), part)) add_part(s, part, outputs, record);
        for (std::size_t slot = 0; slot < scan.sizes() && slot < job.slots.size(); ++slot)
            while (work.next_part(job, slot, part)) add_part(s, part, outputs, record);
        work.release(job);
    }
    return s;
}

// The same run composed plainly: one unit size at a time over the whole
// record, the whole pass at once, each writer called by hand; the GFF3
// lines of a record from all its kept repeats, sorted at the end.
streams plainly(const std::string& fasta, const run_options& o) {
    fasta_reader reader(std::make_unique<memory_source>(fasta));
    sequence_record record;
    streams s;
    s.files.resize(6);
    std::string& report = s.files[0];
    std::string& index = s.files[1];
    std::string& flank = s.files[2];
    std::string& feature = s.files[3];
    std::string& bed = s.files[4];
    std::string& gff = s.files[5];
    while (reader.read_fasta(record, s.log) == read_status::record) {
        const char* dna = record.bases.data();
        const std::int64_t bases = record.bases.size();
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
        std::sort(all_kept.begin(), all_kept.end(), [](const repeat_record& a, const repeat_record& b) {
            return std::tuple(a.start, a.stop, a.length) < std::tuple(b.start, b.stop, b.length);
        });
        append_gff_lines(gff, all_kept, {record.name, dna, bases, record.id});
    }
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
                for (std::int64_t range : {std::int64_t{1} << 22, std::int64_t{997}, std::int64_t{64}})
                    EXPECT_TRUE(through_pipeline(fasta, o, threads, range) == want)
                        << "seed " << seed << " sizes " << st.lo << "-" << st.hi << " min "
                        << st.min << " threads " << threads << " range " << range;
        }
    }
}

// Everything a writer sends to its streams, as the driver does: the log
// lines it adds for each record included, the texts of two parts joined by
// their output's separator, a batch made as one text taken whole; and the
// head lines of the files that list their records, after the files.
streams as_written(const std::string& fasta, const run_options& o, int threads,
                   std::uint64_t budget, bool batch_texts) {
    fasta_reader reader(std::make_unique<memory_source>(fasta));
    const std::vector<output> outputs = make_outputs(o);
    const format_plan format = plan_formats(outputs);
    const scan_plan scan = scan_plan::uniform(o.range_start, o.range_end, o.min_num_reps);
    pipeline work(scan, format, reader, threads, std::int64_t{1} << 22, budget, batch_texts);
    const std::size_t n = outputs.size();
    streams s;
    s.files.resize(2 * n);
    const auto write = [&](std::size_t i, const std::string& text) {
        if (text.empty()) return;
        if (!s.files[i].empty()) s.files[i] += outputs[i].format->separator();
        s.files[i] += text;
    };
    for (;;) {
        record_job& job = work.next_record();
        if (job.batch) {
            for (std::size_t i = 0; i < n; ++i) {
                write(i, job.batch->text.texts[i]);
                if (!job.batch->heads.empty()) s.files[n + i] += job.batch->heads[i];
            }
            s.log += job.batch->text.log;
            work.release(job);
            continue;
        }
        s.log += job.read_log;
        if (job.status != read_status::record) break;
        s.log += " total bases read=" + std::to_string(job.bases) + " \n";
        pass_output part;
        const record_view record = job.view();
        std::vector<std::size_t> before;
        for (std::size_t i = 0; i < n; ++i) before.push_back(s.files[i].size());
        // The sorted outputs' slot first, then the passes.
        std::vector<std::size_t> order;
        if (job.has_sorted_slot(scan.sizes())) order.push_back(scan.sizes());
        for (std::size_t slot = 0; slot < scan.sizes() && slot < job.slots.size(); ++slot)
            order.push_back(slot);
        for (std::size_t slot : order)
            while (work.next_part(job, slot, part)) {
                for (std::size_t i = 0; i < n; ++i) write(i, part.texts.at(i));
                s.log += part.log;
            }
        for (std::size_t i = 0; i < n; ++i)
            if (s.files[i].size() > before[i])
                outputs[i].format->append_record_head(s.files[n + i], record);
        work.release(job);
    }
    return s;
}

// Small records made a batch at a time as one text: the same bytes on
// every stream as record by record, records without bases and long
// records among them, at any number of threads and under a tiny budget;
// with the sorted outputs too, the separators of the ExpansionHunter
// catalog and the GFF3 file's list of records.
TEST(Pipeline, BatchAsOneTextWritesTheSameBytes) {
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
    plain.outputs.clear();  // the index is made as written; no sorted output
    plain.ask("-morv", "");
    plain.ask("-ucsc", "");
    plain.names_on = true;
    run_options sorted = plain;
    for (const char* option : {"-gff", "-trgt", "-eh", "-stats"}) sorted.ask(option, "");
    for (const run_options* o : {&plain, &sorted})
        for (int threads : {1, 3})
            for (std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{1}}) {
                const streams want = as_written(fasta, *o, threads, budget, false);
                EXPECT_TRUE(as_written(fasta, *o, threads, budget, true) == want)
                    << threads << " threads, budget " << budget
                    << (o == &sorted ? ", sorted" : "");
            }
}

// A budget of a byte holds every pass but the one being written until the
// writer has taken all that was made, cuts the scan of a short record into
// groups of one unit size and the one-copy scan of a long one into pieces
// of one hit; a budget of a few parts lets some passes run ahead. Neither
// may change a byte, nor wait for good, at any number of threads.
TEST(Pipeline, SameBytesUnderATinyBudget) {
    struct setting {
        int lo, hi, min;
        std::int64_t range;
    };
    const setting settings[] = {{1, 12, 2, 997}, {1, 12, 2, std::int64_t{1} << 22},
                                {1, 6, 1, 997}, {1, 20, 1, std::int64_t{1} << 22},
                                {2, 5, 3, 64}};
    for (const setting& st : settings) {
        const std::string fasta = make_fasta(4, st.min == 1 ? 6000 : 120000);
        const run_options o = all_outputs(st.lo, st.hi, st.min);
        const streams want = plainly(fasta, o);
        for (int threads : {1, 2, 5})
            for (std::uint64_t budget : {std::uint64_t{1}, std::uint64_t{40000}})
                EXPECT_TRUE(through_pipeline(fasta, o, threads, st.range, budget) == want)
                    << "sizes " << st.lo << "-" << st.hi << " min " << st.min << " range "
                    << st.range << " threads " << threads << " budget " << budget;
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

// Every part as it is handed out: each output's text and the log.
std::vector<pass_output> parts_of(const std::string& fasta, const scan_plan& scan,
                                  const format_plan& format, int threads, std::int64_t range,
                                  std::uint64_t budget) {
    fasta_reader reader(std::make_unique<memory_source>(fasta));
    pipeline work(scan, format, reader, threads, range, budget);
    std::vector<pass_output> parts;
    for (;;) {
        record_job& job = work.next_record();
        if (job.status != read_status::record) break;
        pass_output part;
        for (std::size_t slot = 0; slot < job.slots.size(); ++slot)
            while (work.next_part(job, slot, part)) parts.push_back(std::move(part));
        work.release(job);
    }
    return parts;
}

// A long record's dense pass is made in pieces by several tasks; the parts
// must be those one builder makes of the whole pass, cut at the same
// repeats (a shared log file's lines interleave at part edges), the last
// one with the progress lines, also when the pass ends on a part's edge
// and when a piece spans ranges.
TEST(Pipeline, DensePassInPiecesMakesTheSameParts) {
    const report_formatter report;
    const bed_formatter bed({"u", false}, 0, false);
    const format_plan format{{&report, &bed}};
    const scan_plan scan = scan_plan::uniform(2, 2, 2);
    const std::size_t piece = 4 * PASS_BATCH;
    for (std::size_t repeats : {3 * piece, 3 * piece + 1, 5 * piece - 1, 2 * piece - PASS_BATCH}) {
        const std::string fasta = batchy_fasta(2, repeats);
        const std::vector<pass_output> want =
            parts_of(fasta, scan, format, 1, std::int64_t{1} << 30, 0);
        ASSERT_EQ(want.size(), 2 * ((repeats + PASS_BATCH - 1) / PASS_BATCH +
                                    (repeats % PASS_BATCH == 0 ? 1 : 0)));
        for (int threads : {1, 2, 5})
            for (std::int64_t range : {std::int64_t{7} * 1000, std::int64_t{7} * 30011})
                for (std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{1}}) {
                    const std::vector<pass_output> got =
                        parts_of(fasta, scan, format, threads, range, budget);
                    ASSERT_EQ(got.size(), want.size());
                    for (std::size_t i = 0; i < want.size(); ++i)
                        ASSERT_TRUE(got[i].texts == want[i].texts && got[i].log == want[i].log)
                            << "repeats " << repeats << " threads " << threads << " range "
                            << range << " budget " << budget << ": part " << i;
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
    const scan_plan scan = scan_plan::uniform(2, 2, 2);
    const std::size_t repeats = 3 * 4 * PASS_BATCH + 21;
    // Both headers name the record "b" and 29 x (the report's name); the
    // first one's ID is 64 KiB long.
    const std::string bases = batchy_fasta(1, repeats).substr(3);
    const std::string long_id = ">b" + std::string(std::size_t{64} << 10, 'x') + "\n" + bases;
    const std::string short_id = ">b" + std::string(29, 'x') + "\n" + bases;
    const std::size_t per_part = PART_ID_BYTES / ((std::size_t{64} << 10) + 1);
    auto joined = [](const std::vector<pass_output>& parts) {
        pass_output all;
        all.texts.resize(2);
        for (const pass_output& p : parts) {
            for (std::size_t i = 0; i < 2; ++i) all.texts[i] += p.texts.at(i);
            all.log += p.log;
        }
        return all;
    };
    const pass_output want = joined(parts_of(short_id, scan, format, 1, std::int64_t{1} << 30, 0));
    for (int threads : {1, 2, 5})
        for (std::int64_t range : {std::int64_t{7} * 1000, std::int64_t{1} << 30})
            for (std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{1}}) {
                const std::vector<pass_output> parts =
                    parts_of(long_id, scan, format, threads, range, budget);
                ASSERT_GE(parts.size(), repeats / per_part);
                for (const pass_output& p : parts)
                    ASSERT_LE(std::count(p.texts.at(1).begin(), p.texts.at(1).end(), '\n'),
                              static_cast<std::ptrdiff_t>(per_part));
                const pass_output got = joined(parts);
                EXPECT_TRUE(got.texts == want.texts && got.log == want.log)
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
    pass_output part;
    for (;;) {
        record_job& job = work.next_record();
        if (job.status != read_status::record) return;
        for (std::size_t slot = 0; slot < job.slots.size(); ++slot)
            while (work.next_part(job, slot, part)) {
            }
        work.release(job);
    }
}

// Memory running out in a worker, at its first batch or a later one, or
// in the reader: the consumer gets std::bad_alloc instead of waiting for
// good, at any number of threads.
TEST(Pipeline, MemoryRunningOutReachesTheConsumer) {
    const std::string fasta = batchy_fasta(6);
    const scan_plan scan = scan_plan::uniform(2, 2, 3);
    for (int threads : {1, 2, 5}) {
        for (int fail_at : {1, 4, 11}) {
            probe_formatter probe([&](int batch) {
                if (batch == fail_at) throw std::bad_alloc();
            });
            const format_plan format{{&probe}};
            fasta_reader reader(std::make_unique<memory_source>(fasta));
            pipeline work(scan, format, reader, threads);
            EXPECT_THROW(drain(work), std::bad_alloc) << threads << " threads, batch " << fail_at;
        }
        // The reader reads 1 MiB at a time; the input is 1.6 MB.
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
        pipeline work(scan, format, reader, threads);
        EXPECT_THROW(drain(work), std::bad_alloc) << threads << " threads, in the reader";
    }
}

// Cancelling stops the passes at work at their next batch: with every
// worker held inside a batch, not one batch more is begun once they are
// let go, though every record holds three.
TEST(Pipeline, CancelStopsRunningPassesBetweenBatches) {
    const std::string fasta = batchy_fasta(12);
    const scan_plan scan = scan_plan::uniform(2, 2, 3);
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
            pipeline work(scan, format, reader, threads);
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return held == threads; });
            work.cancel();
            go = true;
            cv.notify_all();
        }
        EXPECT_EQ(probe.batches(), threads);
    }
}

}  // namespace
}  // namespace tandoscan
