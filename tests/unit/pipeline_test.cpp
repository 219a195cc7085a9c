// The threaded pipeline must hand out exactly what the plain composition
// of scanner, filter and writers gives, record by record and size by size,
// for any number of threads and any range length.
#include "pipeline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "bed_writer.h"
#include "feature_writer.h"
#include "filter_report.h"
#include "scanner.h"
#include "sql_writer.h"

namespace tandoscan {
namespace {

// Serves the FASTA text from memory: each read copies at most n bytes from where the last one
// stopped, and once the text is used up it copies nothing and returns 0.
class memory_source final : public input_source {
public:
    explicit memory_source(std::string text) : text_(std::move(text)) {}
    long read(char* buffer, std::size_t n) override {
        std::size_t take = std::min(n, text_.size() - used_);
        std::memcpy(buffer, text_.data() + used_, take);
        used_ += take;
        return static_cast<long>(take);
    }

private:
    std::string text_;
    std::size_t used_ = 0;
};

// Everything a run hands to its streams, in order.
struct streams {
    std::string report, log, flank, index, feature, bed;
    bool operator==(const streams&) const = default;
};

void add_pass(streams& s, const pass_output& part, const run_options& o) {
    s.report += part.report;
    s.log += part.log;
    // Must come before the flank text is added: the size passed is where this part's flank begins.
    // Parts with 100 and 40 bytes of flank pass 0, then 100; after the next line they would pass
    // 100 and 140.
    append_index_lines(s.index, part, o.chrom_label, s.flank.size());
    s.flank += part.flank;
    s.feature += part.feature;
    s.bed += part.bed;
}

streams through_pipeline(const std::string& fasta, const run_options& o, int threads,
                         std::int64_t range) {
    fasta_reader reader(std::make_unique<memory_source>(fasta));
    pipeline work(o, reader, threads, range);
    streams s;
    for (;;) {
        record_job& job = work.next_record();
        // Taken before the status check, so that what the reader logged on meeting the input's end
        // is kept, as it is in plainly, where the reader writes straight into the log.
        s.log += job.read_log;
        if (job.status != read_status::record) break;
        pass_output part;
        // Slots are drained in rising order, each until next_part returns false, and the job is
        // released only after the last one.
        for (std::size_t slot = 0; slot < job.slots.size(); ++slot)
            while (work.next_part(job, slot, part)) add_pass(s, part, o);
        work.release(job);
    }
    return s;
}

// The expected streams, made one size at a time on the calling thread. All three writers run
// whatever the options' switches say, so the result matches a pipeline run only when sql_on,
// ucsc_on and morv_on are all set, as all_outputs does.
streams plainly(const std::string& fasta, const run_options& o) {
    fasta_reader reader(std::make_unique<memory_source>(fasta));
    sequence_record record;
    streams s;
    while (reader.read_fasta(record, s.log) == read_status::record) {
        const char* dna = record.bases.data();
        // A record without bases, or a range such as 5 to 2, gets no pass at all and leaves only
        // the reader's log lines.
        for (std::int64_t size = o.range_start; size <= o.range_end && record.bases.size() > 0;
             ++size) {
            repeat_table table;
            find_repeats(table, dna, record.bases.size(), size, o.min_num_reps);
            if (table.empty()) continue;
            pass_output pass;
            process_repeats(table, dna, record.name, pass);
            print_tnd_sql(table, dna, record.bases.size(), o.chrom_label, pass);
            print_morv_file(table, dna, o.mchrom_label, pass);
            print_ucsc_file(table, dna, o.uchrom_label, o.offset, pass);
            add_pass(s, pass, o);
        }
    }
    return s;
}

// Records of many lengths, rich in repeats and runs of n, one without bases.
std::string make_fasta(std::uint64_t seed, int longest) {
    // The engine's sequence is fixed by the standard and used without a distribution, so a seed
    // names the same text on every platform.
    std::mt19937_64 rng(seed);
    std::string fasta;
    const int lengths[] = {0, 1, 7, 300, longest / 24, longest / 3, longest};
    for (int r = 0; r < 9; ++r) {
        fasta += ">rec" + std::to_string(r) + " test\n";
        int length = lengths[rng() % 7];
        std::string bases;
        while (static_cast<int>(bases.size()) < length) {
            // Of ten kinds, 0 to 2 add a unit of 1 to 9 letters 1 to 12 times, 3 adds a run of 1
            // to 200 N, and the other six add a single base in either case.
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
        // The last piece may overshoot, so this only ever cuts: a run of 200 N begun at base 6 of
        // 7 is trimmed to one.
        bases.resize(static_cast<std::size_t>(length));
        for (std::size_t i = 0; i < bases.size(); i += 60) fasta += bases.substr(i, 60) + "\n";
    }
    return fasta;
}

run_options all_outputs(int lo, int hi, int min) {
    run_options o;
    o.range_start = lo;
    o.range_end = hi;
    o.min_num_reps = min;
    // A nonzero offset and a different label for each writer make a mixed-up argument show in the
    // compared text.
    o.offset = -3;
    o.chrom_label = "c7";
    o.uchrom_label = "u7";
    o.mchrom_label = "m7";
    o.sql_on = o.ucsc_on = o.morv_on = true;
    return o;
}

TEST(Pipeline, SameBytesForAnyThreadsAndRanges) {
    struct setting {
        int lo, hi, min;
    };
    // Besides ordinary ranges: a minimum of one copy, a single size (3 to 3), and an empty range
    // (5 to 2).
    const setting settings[] = {{1, 6, 3}, {1, 12, 2}, {2, 5, 1}, {3, 3, 4}, {5, 2, 3}};
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        for (const setting& st : settings) {
            // With one copy every position is a repeat: keep those records short.
            const std::string fasta = make_fasta(seed, st.min == 1 ? 6000 : 120000);
            const run_options o = all_outputs(st.lo, st.hi, st.min);
            const streams want = plainly(fasta, o);
            // Range lengths go from 4194304, longer than any record here, down to 64, which is
            // less than many of the N runs and repeats.
            for (int threads : {1, 2, 5})
                for (std::int64_t range : {std::int64_t{1} << 22, std::int64_t{997}, std::int64_t{64}})
                    EXPECT_TRUE(through_pipeline(fasta, o, threads, range) == want)
                        << "seed " << seed << " sizes " << st.lo << "-" << st.hi << " min "
                        << st.min << " threads " << threads << " range " << range;
        }
    }
}

}  // namespace
}  // namespace tandoscan
