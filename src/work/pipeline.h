// The work of a run spread over threads: a reader thread reads records
// ahead and plans them as tasks of an ordered pool (a group of small
// records; a record whole; a long record's ranges, then each unit size's
// pass, a dense one in pieces), and the caller takes the parts of every
// task in input order, so that the output is the same for any number of
// threads.
#pragma once

#include <cstdint>
#include <memory>

#include "input/fasta_reader.h"
#include "scan/scanner.h"
#include "work/part.h"
#include "work/part_maker.h"

namespace tandoscan {

// The most repeats of the unit size of `plan`'s `slot` that `bases` bases
// may hold.
std::uint64_t repeats_bound(const scan_plan& plan, std::int64_t bases, std::size_t slot);

struct pipeline_settings {
    int threads = 1;
    // Records longer are scanned in ranges of this many bases.
    std::int64_t range_bases = std::int64_t{4} << 20;
    // The output made and not yet taken (0: the default, 96 MiB at any
    // number of threads), and through it the hits one scan holds at once.
    std::uint64_t budget_bytes = 0;
    // Records of up to this many bases (at most SMALL_RECORD) are read and
    // scanned in groups, each group one task whose records grow a part.
    std::int64_t small_record = std::int64_t{16} << 10;
    // A group's part marks where each part of a pass and each pass ends.
    bool mark_passes = false;
    // The sorted outputs take loci (the run's formatters are writers of
    // loci), joined at this gap; negative: they take repeats.
    std::int64_t loci_gap = -1;
};

class pipeline {
public:
    static constexpr std::int64_t SMALL_RECORD = std::int64_t{16} << 10;

    // Scans every record of `reader` with `scan`, formats with `format`
    // (all must outlive the pipeline). Works on as many of the threads as
    // the system starts; throws thread_start_error when not even the
    // reader and one worker start.
    pipeline(const scan_plan& scan, const format_plan& format, fasta_reader& reader,
             const pipeline_settings& settings);
    ~pipeline();
    pipeline(const pipeline&) = delete;
    pipeline& operator=(const pipeline&) = delete;

    // The next part, in input order; false after the part whose record
    // entry ends the input. Throws std::bad_alloc once memory ran out in
    // the reader or in a task: the work has stopped.
    bool next(part& out);
    // Hands the texts of a part written back, to be filled again.
    void recycle(part& written);
    // Stops all work soon; nothing is to be taken after it.
    void cancel();

    int workers() const;

private:
    class planner;
    std::unique_ptr<planner> planner_;
};

}  // namespace tandoscan
