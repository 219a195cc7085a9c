// The work of a run spread over threads: a reader thread reads records
// ahead, worker threads scan them (a long record in ranges, all unit sizes
// over one range at a time) and build the passes, and the caller takes
// every record and every part of every pass in input order, so that the
// output is the same for any number of threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "input/fasta_reader.h"
#include "format/formatter.h"
#include "work/pass.h"
#include "scan/scanner.h"
#include "work/small_records.h"
#include "work/work_pool.h"

namespace tandoscan {

// A batch of small records made as one text: every output's text and the
// whole log of its records, the lines the writer adds for each record
// included, so that the writer takes the batch at once.
struct batch_text {
    pass_output text;
    // Where each record begins in each output's text ([record][output],
    // flattened), and where its log and its log's passes begin: a batch
    // can be cut before any of its records, and written record by record.
    std::vector<std::uint64_t> starts;
    std::vector<std::uint64_t> logs_at, passes_at;
    // With passes marked: where each pass ends in each output's text and
    // in the log ([pass][outputs, then the log], flattened), and each
    // record's first pass.
    std::vector<std::uint64_t> pass_ends;
    std::vector<std::size_t> first_pass;
    // The head lines of each output whose head lists its records ([output],
    // empty for the others): one for each record that has lines in it; and
    // where each record's begin ([record][output], flattened; empty when no
    // output lists its records).
    std::vector<std::string> heads;
    std::vector<std::uint64_t> heads_at;
};

struct record_job {
    // A slot made in pieces, each by a task of its own (the sorted
    // outputs: a piece per range; a long pass: a piece per run of parts):
    // a piece's parts join the slot's once every piece before it is made,
    // and wait in `waiting` until then.
    struct slot_pieces {
        std::vector<std::vector<pass_output>> waiting;  // [piece]
        std::vector<char> made;                         // [piece]
        std::size_t next = 0;                           // first piece not yet handed on
        // A pass in pieces: its last part, held until every piece is made
        // and the progress lines, which need what all of them kept, are
        // added.
        std::int64_t count = 0, kept = 0;
        pass_output last;
        bool last_held = false;
        // A pass in pieces over a long record's ranges: the ranks before
        // each range's hits ([range], and the count after the last), and
        // the ranges whose hits are freed, those below every piece at work.
        std::vector<std::int64_t> range_starts;
        std::size_t freed = 0;
        explicit slot_pieces(std::size_t pieces) : waiting(pieces), made(pieces, 0) {}
    };
    struct pass_slot {
        std::deque<pass_output> parts;  // in order, for the writer
        bool done = false;
        std::unique_ptr<slot_pieces> pieces;  // a slot made in pieces
        void clear() {
            parts.clear();
            done = false;
            pieces.reset();
        }
    };

    // A small record of a batch keeps its name and ID here, its bases
    // among the batch's.
    sequence_record record;
    // The record's bases: its own, or its place among its batch's.
    const char* dna = nullptr;
    std::int64_t bases = 0;
    record_view view() const { return {record.name, dna, bases, record.id}; }
    // A batch's first record: the bases of all of its records one after
    // the other, each followed by zero bytes, so that they are read in
    // order from one place; and where this record's are (any record of a
    // batch).
    std::unique_ptr<sequence_buffer> batch_bases;
    std::size_t batch_at = 0;
    std::string read_log;  // the reader's progress lines for this read
    read_status status = read_status::record;
    std::vector<std::vector<hit_list>> ranges;  // [range][slot of the scan plan]
    std::size_t ranges_left = 0;
    // One per unit size, then, when the run has sorted outputs, one for
    // their parts, a part per range in range order.
    std::vector<pass_slot> slots;
    std::uint64_t charged = 0;  // bytes counted against the read-ahead budget
    std::uint64_t index = 0;
    // A small record read with its neighbours and scanned with them in one
    // task: handed out once every pass of it is made, then taken without
    // the lock; `settled_output` is the output that holds.
    bool settled = false;
    bool visible = true;      // may be handed out (a batch: once all of it is made)
    bool closes_unit = true;  // the last record of its unit of read-ahead
    std::uint64_t settled_output = 0;
    // A batch made as one text (see the pipeline's `batch_texts`): its
    // records, and once made, its text.
    std::unique_ptr<small_records> smalls;
    std::unique_ptr<batch_text> batch;

    // The slot of the sorted outputs' parts, written before the passes.
    bool has_sorted_slot(std::size_t pass_slots) const { return slots.size() > pass_slots; }
};

// The writer's line after a record's progress line: the text before and
// after its number of bases.
inline constexpr std::string_view TOTAL_LINE_HEAD = " total bases read=", TOTAL_LINE_TAIL = " \n";

// The most repeats of the unit size of `plan`'s `slot` that `bases` bases
// may hold.
std::uint64_t repeats_bound(const scan_plan& plan, std::int64_t bases, std::size_t slot);

class pipeline {
public:
    // Scans every record with `scan`, formats with `format` (both must
    // outlive the pipeline). Records longer than `range_bases` are scanned
    // in ranges of that many bases. Works on as many of the `threads`
    // workers as the system starts; throws thread_start_error when not
    // even the reader and one worker start. `budget_bytes` bounds the
    // output made and not yet taken (0: the default, 96 MiB at any number
    // of threads), and through it the hits one scan holds at once. With
    // `batch_texts`, a batch of small records is made as one text (for a
    // writer that need not write a record's passes one by one: the
    // formats may have no text made when written, nor separators unless
    // sorted). Records of up to `small_record` bases (at most
    // SMALL_RECORD) are read and scanned in batches. With `mark_passes`,
    // a batch's text marks where each pass ends.
    static constexpr std::int64_t SMALL_RECORD = std::int64_t{16} << 10;
    pipeline(const scan_plan& scan, const format_plan& format, fasta_reader& reader, int threads,
             std::int64_t range_bases = std::int64_t{4} << 20, std::uint64_t budget_bytes = 0,
             bool batch_texts = false, std::int64_t small_record = SMALL_RECORD,
             bool mark_passes = false);
    ~pipeline();
    pipeline(const pipeline&) = delete;
    pipeline& operator=(const pipeline&) = delete;

    // The next read, in input order. A job whose status is not `record`
    // is the last one. A job that holds a batch's text holds its records.
    record_job& next_record();
    // The next part of the pass for the unit size of the scan plan's
    // `slot`; false once that pass is complete.
    bool next_part(record_job& job, std::size_t slot, pass_output& part);
    // (Both throw std::bad_alloc once memory ran out in the reader or in
    // a worker: the work has stopped.)

    // Hands a job back once everything of it has been written.
    void release(record_job& job);
    // Stops all work soon: tasks not begun are dropped, running ones end
    // at their next batch, the reader before its next read. Nothing is to
    // be taken after it.
    void cancel();

private:
    // Runs a task or the reader; memory running out there fails the work.
    template <class Work>
    void guarded(const Work& work) noexcept;
    void check_cancelled() const;
    void read_loop();
    void schedule(record_job& job);
    void push_task(record_job& job, std::uint64_t order, std::function<void()> run);
    void scan_whole(record_job& job);
    std::uint64_t hit_bound(std::int64_t bases, std::size_t first, std::size_t end) const;
    std::uint64_t small_hit_bound(std::int64_t bases) const;
    void publish_batch(std::vector<record_job*>& batch, std::unique_ptr<sequence_buffer>& bases);
    void open_text_batch(record_job& job, std::uint64_t index);
    void publish_text_batch(record_job& job, std::int64_t bases);
    void make_batch_text(record_job& job);
    struct batch_scan;
    void scan_settled(record_job& job, batch_scan& scan);
    void scan_into_text(const record_view& record, batch_scan& scan, batch_text& batch);
    std::size_t group_end(std::int64_t bases, std::size_t first) const;
    void stream_pass(record_job& job, std::size_t slot);
    void scan_range(record_job& job, std::size_t range);
    // A pass being built into its slot: what it holds against the budget.
    class pass_room;
    void run_pass(record_job& job, std::size_t slot, const hit_list& hits);
    void schedule_passes(record_job& job);
    void build_piece(record_job& job, std::size_t slot, std::size_t piece);
    void piece_done(record_job& job, std::size_t slot, std::size_t piece, std::int64_t kept);
    bool place(record_job& job, std::size_t slot, std::size_t piece, pass_output&& part);
    bool piece_made(record_job& job, std::size_t slot, std::size_t piece);
    void make_room(record_job& job, std::size_t slot, pass_room& room);
    template <class InTurn>
    void wait_for_room(std::unique_lock<std::mutex>& lock, const record_job& job, std::size_t slot,
                       const InTurn& in_turn);
    void deliver(record_job& job, std::size_t slot, pass_output&& part, pass_room& room);
    void sort_range(record_job& job, std::size_t range, const std::vector<hit_list>& hits);
    void finish_pass(record_job& job, std::size_t slot);
    record_job& take_job(std::vector<record_job*>& stash);

    const scan_plan& scan_;
    const format_plan& format_;
    fasta_reader& reader_;
    const int threads_;
    const std::int64_t range_bases_;
    const bool sorted_;  // the run has sorted outputs
    const bool batch_texts_;
    // Output made and not yet taken beyond which the builders of passes
    // not being written wait; hits one scan holds at once.
    const std::uint64_t budget_;
    const std::uint64_t batch_hits_;  // the hits a batch's records may hold
    const std::int64_t small_record_;  // the most bases of a record batched
    const bool mark_passes_;
    const double hits_per_base_;  // the sum over the slots of 1 / their stretch
    const std::size_t hit_budget_;

    std::mutex m_;
    std::condition_variable out_cv_, read_cv_, room_cv_;
    // The pass being written: its builder waits while the writer has this
    // many of its parts still to write, and never for the budget. The
    // builders of other passes wait while the parts made and not yet
    // taken (`buffered_`) reach the budget.
    static constexpr std::size_t BACKLOG_PARTS = 4;
    std::uint64_t buffered_ = 0;
    std::uint64_t last_part_ = 0;  // the size of the last part delivered
    const record_job* writing_job_ = nullptr;
    std::size_t writing_slot_ = 0;
    std::deque<record_job*> ready_;
    std::vector<std::unique_ptr<record_job>> jobs_;
    std::vector<record_job*> free_;
    std::vector<std::unique_ptr<sequence_buffer>> free_bases_;  // batches' bases, handed back
    std::vector<record_job*> released_;  // the writer's: handed back, their batch not yet
    std::size_t in_flight_ = 0;
    std::uint64_t in_flight_bytes_ = 0;
    bool stopping_ = false;
    bool out_of_memory_ = false;
    // stopping_, read without the lock by every thread, often: on a cache
    // line of its own, which no write to the state around it takes away.
    alignas(64) std::atomic<bool> cancelled_{false};
    // Who waits, so that a thread is woken only when what it waits for may
    // have come: the writer for a record or for a part of the pass being
    // written, the reader for room to read ahead, the builder of the pass
    // being written for room in its backlog, other builders for room in
    // the budget.
    enum class writer_wait { none, record, part };
    alignas(64) writer_wait writer_waits_ = writer_wait::none;
    bool reader_waits_ = false;
    int backlog_waiters_ = 0;
    int budget_waiters_ = 0;
    bool read_ahead_open() const;
    bool is_writing(const record_job& job, std::size_t slot) const {
        return writing_job_ == &job && writing_slot_ == slot;
    }
    // The writer is waiting for a part, or the end, of this pass.
    bool writer_waits_for(const record_job& job, std::size_t slot) const {
        return writer_waits_ == writer_wait::part && is_writing(job, slot);
    }

    work_pool pool_;
    lean_thread reader_thread_;
};

}  // namespace tandoscan
