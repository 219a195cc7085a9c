#include "work/pipeline.h"

#include <algorithm>
#include <new>
#include <utility>

#include "base/cpu_features.h"
#include "base/text.h"

namespace tandoscan {

namespace {

// Ends a task or the reader early once the work is cancelled.
struct work_cancelled {};

// Read-ahead stops at this many bases and output bytes in flight (but
// two records may always be in flight: one being written, one being read).
constexpr std::uint64_t READ_AHEAD_BYTES = std::uint64_t{64} << 20;

// The output made and not yet taken, whatever the number of threads: a
// budget that grew with them would let many threads' passes hold more
// than one thread's ever does.
constexpr std::uint64_t DEFAULT_BUDGET = std::uint64_t{96} << 20;

// Small records are read and scanned in batches, one task and one handoff
// each: a batch ends at this many bases, records, or hits its records may
// hold at most (which bounds its output, made before any of it is taken).
// The hits are shared out among the units of read-ahead that may be in
// flight, so that all of them together hold no more than ALL_BATCH_HITS,
// and no batch fewer than MIN_BATCH_HITS.
constexpr std::int64_t BATCH_BASES = std::int64_t{256} << 10;
constexpr std::size_t BATCH_RECORDS = 4096;
constexpr std::uint64_t ALL_BATCH_HITS = std::uint64_t{512} << 10;
constexpr std::uint64_t MIN_BATCH_HITS = std::uint64_t{16} << 10;

// The most room a batch's text is given before it is made.
constexpr std::size_t BATCH_ROOM = std::size_t{8} << 20;
// How far ahead of a batch text's end its next lines are asked for.
constexpr std::size_t TEXT_AHEAD = 256;

std::size_t max_in_flight(int threads) { return 2 + 2 * static_cast<std::size_t>(threads); }

// A repeat of the unit size of `plan`'s `slot` (k bases, m copies) ends a
// stretch of (m-1)k bases at least in which no other repeat of that size
// begins (one at least).
std::int64_t repeat_stretch(const scan_plan& plan, std::size_t slot) {
    return std::max<std::int64_t>(1, (plan.min_at(slot) - 1) * plan.size_at(slot));
}

// A record whose ID is longer is never batched: every line of a file that
// names records by ID holds its ID, and a batch's output is made whole.
constexpr std::size_t SMALL_ID = 256;

// A batch's records are scanned with the bases of the one this far ahead
// on their way into the cache.
constexpr std::size_t PREFETCH_AHEAD = 2;

// A long record's pass of more hits than this is made in pieces of this
// many, each by a task of its own (a multiple of PASS_BATCH: the pieces
// make the parts the whole pass would).
constexpr std::int64_t PIECE_HITS = std::int64_t{4} * PASS_BATCH;

// Marks a pass made by one builder, not in pieces.
constexpr std::size_t WHOLE = static_cast<std::size_t>(-1);

std::uint64_t part_bytes(const pass_output& part) {
    std::uint64_t bytes = part.log.size();
    for (const std::string& text : part.texts) bytes += text.size();
    return bytes;
}

// The pass being written holds at most BACKLOG_PARTS parts waiting, and
// beyond one part no more than this many bytes (the parts of a long ID).
constexpr std::uint64_t BACKLOG_BYTES = std::uint64_t{32} << 20;

std::uint64_t backlog_bytes(const std::deque<pass_output>& parts) {
    std::uint64_t bytes = 0;
    for (const pass_output& part : parts) bytes += part_bytes(part);
    return bytes;
}

}  // namespace

// The builder of one pass, or of one piece of it, its parts going to the
// pass's slot: before a part is formatted it waits for room and reserves,
// against the budget, as many bytes as its last part took, so that parts
// in the making count too; the part's own size replaces the reservation
// once it is made.
class pipeline::pass_room {
public:
    pass_room(pipeline& p, record_job& job, std::size_t slot, std::size_t piece_of = WHOLE,
              std::int64_t ranks_before = 0)
        : piece(piece_of), record_(job.view()),
          emit_([&p, &job, slot, this](pass_output&& part) {
              p.deliver(job, slot, std::move(part), *this);
          }),
          before_([&p, &job, slot, this] { p.make_room(job, slot, *this); }),
          builder_(record_, p.scan_.size_at(slot), p.format_, emit_, &before_, ranks_before) {}
    pass_room(const pass_room&) = delete;
    pass_room& operator=(const pass_room&) = delete;

    pass_builder& builder() { return builder_; }
    const std::size_t piece;
    bool ending = false;  // the part to come is the pass's last, held for its progress lines
    std::uint64_t reserved = 0, last = 0;

private:
    const record_view record_;
    const std::function<void(pass_output&&)> emit_;
    const std::function<void()> before_;
    pass_builder builder_;
};

pipeline::pipeline(const scan_plan& scan, const format_plan& format, fasta_reader& reader,
                   int threads, std::int64_t range_bases, std::uint64_t budget_bytes,
                   bool batch_texts, std::int64_t small_record, bool mark_passes)
    : scan_(scan), format_(format), reader_(reader), threads_(std::max(1, threads)),
      range_bases_(std::max<std::int64_t>(1, range_bases)), sorted_(format.any_sorted()),
      batch_texts_(batch_texts),
      budget_(budget_bytes > 0 ? budget_bytes : DEFAULT_BUDGET),
      // Every thread's scan may hold its hits at once: half the budget.
      batch_hits_(std::max(MIN_BATCH_HITS, ALL_BATCH_HITS / max_in_flight(threads_))),
      small_record_(std::min(small_record, SMALL_RECORD)), mark_passes_(mark_passes),
      hits_per_base_([&scan] {
          double sum = 0;
          for (std::size_t slot = 0; slot < scan.sizes(); ++slot)
              sum += 1.0 / static_cast<double>(repeat_stretch(scan, slot));
          return sum;
      }()),
      hit_budget_(static_cast<std::size_t>(std::max<std::uint64_t>(
          1, budget_ / (2 * sizeof(repeat_hit) * static_cast<std::uint64_t>(threads_))))) {
    // The reader first: the workers take the threads that are left.
    if (!reader_thread_.start([this] { guarded([this] { read_loop(); }); }))
        throw thread_start_error();
    try {
        pool_.start(threads_);
    } catch (...) {
        cancel();
        reader_thread_.join();
        throw;
    }
}

pipeline::~pipeline() {
    cancel();
    reader_thread_.join();
}

void pipeline::cancel() {
    {
        std::lock_guard lock(m_);
        stopping_ = true;
        cancelled_.store(true, std::memory_order_relaxed);
    }
    read_cv_.notify_all();
    out_cv_.notify_all();
    room_cv_.notify_all();
    pool_.cancel();
}

void pipeline::check_cancelled() const {
    if (cancelled_.load(std::memory_order_relaxed)) throw work_cancelled{};
}

template <class Work>
void pipeline::guarded(const Work& work) noexcept {
    try {
        work();
    } catch (const work_cancelled&) {
    } catch (const std::bad_alloc&) {
        {
            std::lock_guard lock(m_);
            out_of_memory_ = true;
        }
        cancel();
    }
}

namespace {

// A record is read into the largest buffer of bases that no job in use
// holds: a job handed back keeps its record's buffer until it is taken
// again, after the next read, and a read into a buffer of its own would
// take fresh memory for every record in flight. Looked for when jobs come
// back (once a batch or a long record), not at every record.
void take_largest_bases(std::vector<record_job*>& stash, sequence_buffer& bases) {
    sequence_buffer* largest = &bases;
    for (record_job* job : stash)
        if (job->record.bases.capacity() > largest->capacity()) largest = &job->record.bases;
    if (largest != &bases) bases.swap(*largest);
}

}  // namespace

// The reader's alone: jobs handed back come through `free_`, a batch at a
// time, under the lock.
record_job& pipeline::take_job(std::vector<record_job*>& stash) {
    if (!stash.empty()) {
        record_job* job = stash.back();
        stash.pop_back();
        return *job;
    }
    jobs_.push_back(std::make_unique<record_job>());
    return *jobs_.back();
}

bool pipeline::read_ahead_open() const {
    return in_flight_ < 2 || (in_flight_ < max_in_flight(threads_) &&
                              in_flight_bytes_ < READ_AHEAD_BYTES && buffered_ < budget_);
}

void pipeline::read_loop() {
    std::vector<record_job*> batch, stash;
    std::vector<std::unique_ptr<sequence_buffer>> bases_stash;
    // Every record is read into `fresh`, warm in this core's cache. A
    // small record is copied from there among its batch's records (or,
    // when its passes are written one by one, its bases among its batch's
    // bases, `batch_store`); a long one takes its bases over (and leaves
    // its job's old buffer for the next).
    sequence_record fresh;
    std::string fresh_log;
    std::unique_ptr<sequence_buffer> batch_store;
    record_job* text_batch = nullptr;  // a batch made as one text, open
    std::int64_t batch_bases = 0;
    std::uint64_t batch_hits = 0;
    for (std::uint64_t index = 0;; ++index) {
        // A batch is one unit of read-ahead: room is asked for once.
        if (batch.empty() && text_batch == nullptr) {
            std::unique_lock lock(m_);
            reader_waits_ = true;
            read_cv_.wait(lock, [&] { return stopping_ || read_ahead_open(); });
            reader_waits_ = false;
            if (stopping_) return;
            stash.insert(stash.end(), free_.begin(), free_.end());
            free_.clear();
            for (auto& b : free_bases_) bases_stash.push_back(std::move(b));
            free_bases_.clear();
            lock.unlock();
            take_largest_bases(stash, fresh.bases);
        } else if (cancelled_.load(std::memory_order_relaxed)) {
            return;
        }
        fresh_log.clear();
        // A batch's records have their progress lines made with the rest
        // of its log.
        const read_status status = reader_.read_record(fresh, fresh_log);
        const std::int64_t bases = status == read_status::record ? fresh.bases.size() : 0;
        const bool scan = status == read_status::record && bases > 0;
        // A record whose output may be large is one of its own, held to
        // the budget: a batch's output is made whole before it is taken.
        const std::uint64_t hits = scan && bases <= small_record_ ? small_hit_bound(bases) : 0;
        // So is one whose ID is long: every line of a file naming records
        // by ID holds it.
        const bool small = status == read_status::record && bases <= small_record_ &&
                           hits <= batch_hits_ && fresh.id.size() <= SMALL_ID;
        const bool batch_full = batch_bases + bases >= BATCH_BASES ||
                                batch_hits + hits >= batch_hits_;
        if (small && batch_texts_) {
            if (text_batch == nullptr) {
                text_batch = &take_job(stash);
                open_text_batch(*text_batch, index);
            }
            text_batch->smalls->add(fresh, index);
            batch_bases += bases;
            batch_hits += hits;
            if (batch_full || text_batch->smalls->size() >= BATCH_RECORDS) {
                publish_text_batch(*text_batch, batch_bases);
                text_batch = nullptr;
                batch_bases = 0;
                batch_hits = 0;
            }
            continue;
        }
        record_job* job = &take_job(stash);
        job->index = index;
        job->status = status;
        if (status == read_status::record) fasta_reader::append_read_line(fresh_log, bases);
        job->read_log.swap(fresh_log);
        // The name stays: the next record keeps it when its header is
        // missing altogether (such a record has no bases, and its ID is
        // never looked at). The ID is the record's only copy: a long one
        // is not kept for the next.
        job->record.name = fresh.name;
        job->record.id.swap(fresh.id);
        if (fresh.id.capacity() > SMALL_ID) std::string().swap(fresh.id);
        job->record.bases.swap(fresh.bases);
        job->dna = job->record.bases.data();
        job->bases = bases;
        const std::size_t slots = scan && scan_.sizes() > 0 ? scan_.sizes() + (sorted_ ? 1 : 0) : 0;
        // Kept from the job's last use: an empty deque still holds memory.
        job->slots.resize(slots);
        for (record_job::pass_slot& slot : job->slots) slot.clear();
        job->settled_output = 0;
        if (small) {
            if (!batch_store) {
                if (bases_stash.empty()) {
                    batch_store = std::make_unique<sequence_buffer>();
                } else {
                    batch_store = std::move(bases_stash.back());
                    bases_stash.pop_back();
                }
                batch_store->clear();
            }
            job->batch_at = batch_store->append_padded(job->dna, static_cast<std::size_t>(bases));
            job->record.bases.swap(fresh.bases);
            job->record.bases.clear();
            job->settled = true;
            job->visible = false;
            job->closes_unit = false;
            batch.push_back(job);
            batch_bases += bases;
            batch_hits += hits;
            if (batch_full || batch.size() >= BATCH_RECORDS) {
                publish_batch(batch, batch_store);
                batch_bases = 0;
                batch_hits = 0;
            }
            continue;
        }
        // A record of its own: the batch before it goes first.
        if (!batch.empty()) publish_batch(batch, batch_store);
        if (text_batch != nullptr) {
            publish_text_batch(*text_batch, batch_bases);
            text_batch = nullptr;
        }
        batch_bases = 0;
        batch_hits = 0;
        job->settled = false;
        job->visible = true;
        job->closes_unit = true;
        bool wake = false;
        {
            std::lock_guard lock(m_);
            // Read while a batch was open: its own unit, counted now.
            ++in_flight_;
            job->charged = static_cast<std::uint64_t>(bases);
            in_flight_bytes_ += job->charged;
            ready_.push_back(job);
            wake = writer_waits_ == writer_wait::record && ready_.front()->visible;
        }
        if (wake) out_cv_.notify_one();
        if (scan && scan_.sizes() > 0) schedule(*job);
        if (job->status != read_status::record) return;
    }
}

// What the scan of a batch's records keeps from record to record.
struct pipeline::batch_scan {
    explicit batch_scan(const scan_plan& plan) : scanner(plan) {}
    // The hits of a whole record, by slot.
    const std::vector<hit_list>& find(const record_view& record) {
        for (hit_list& h : hits) h.clear();
        scanner.scan(hits, record.dna, record.bases);
        return hits;
    }
    plan_scanner scanner;
    std::vector<hit_list> hits;
    repeat_table table;  // a pass's repeats, for its builder
    sorted_scratch sorted;  // the sorted outputs' repeats
};

// A job taken for a batch made as one text, from the record `index` on.
void pipeline::open_text_batch(record_job& job, std::uint64_t index) {
    job.index = index;
    job.status = read_status::record;
    job.read_log.clear();
    job.bases = 0;
    job.slots.clear();
    job.settled_output = 0;
    job.settled = true;
    job.visible = false;
    job.closes_unit = true;
    if (!job.smalls) job.smalls = std::make_unique<small_records>();
    job.smalls->clear();
}

// Hands a batch made as one text on, to be handed out once one task has
// made it.
void pipeline::publish_text_batch(record_job& job, std::int64_t bases) {
    {
        std::lock_guard lock(m_);
        ++in_flight_;
        job.charged = static_cast<std::uint64_t>(bases);
        in_flight_bytes_ += job.charged;
        ready_.push_back(&job);
    }
    pool_.submit(job.index, 0, [this, &job] {
        guarded([&] {
            make_batch_text(job);
            bool wake = false;
            {
                std::lock_guard lock(m_);
                job.charged += job.settled_output;
                in_flight_bytes_ += job.settled_output;
                buffered_ += job.settled_output;
                job.visible = true;
                wake = writer_waits_ == writer_wait::record && ready_.front() == &job;
            }
            if (wake) out_cv_.notify_one();
        });
    });
}

// Every output's text of a batch's records and their log, as the writer
// would log each record it takes and then write its passes.
void pipeline::make_batch_text(record_job& job) {
    const small_records& records = *job.smalls;
    auto text = std::make_unique<batch_text>();
    const std::size_t outputs = format_.formatters.size();
    text->text.texts.resize(outputs);
    text->starts.reserve(records.size() * outputs);
    text->passes_at.reserve(records.size());
    text->logs_at.reserve(records.size());
    std::string& log = text->text.log;
    // Each text starts with room for a quarter more than this thread's
    // last batch made a record (at most BATCH_ROOM), so that it seldom
    // grows by copying.
    thread_local std::vector<std::size_t> last_per_record;  // [output], then the log
    if (last_per_record.size() == outputs + 1)
        for (std::size_t i = 0; i <= outputs; ++i)
            (i < outputs ? text->text.texts[i] : log)
                .reserve(std::min(BATCH_ROOM, records.size() * (last_per_record[i] * 5 / 4 + 1)));
    // The outputs whose head lists their records.
    bool listing = false;
    for (const formatter* f : format_.formatters) listing = listing || f->head_lists_records();
    if (listing) {
        text->heads.resize(outputs);
        text->heads_at.reserve(records.size() * outputs);
    }
    batch_scan scan(scan_);
    for (std::size_t k = 0; k < records.size(); ++k) {
        check_cancelled();
        // The texts' next lines owned before they are written: their
        // memory was last read by the writer's core.
        if (log.size() + TEXT_AHEAD + 128 <= log.capacity()) {
            prefetch_for_write(log.data() + log.size() + TEXT_AHEAD);
            prefetch_for_write(log.data() + log.size() + TEXT_AHEAD + 64);
        }
        for (const std::string& t : text->text.texts) {
            if (t.size() + TEXT_AHEAD + 64 <= t.capacity())
                prefetch_for_write(t.data() + t.size() + TEXT_AHEAD);
            text->starts.push_back(t.size());
        }
        text->logs_at.push_back(log.size());
        const record_view record = records.view(k);
        // The reader's line for the record and the writer's, made whole.
        char line[fasta_reader::READ_LINE_HEAD.size() + fasta_reader::READ_LINE_TAIL.size() +
                  TOTAL_LINE_HEAD.size() + TOTAL_LINE_TAIL.size() + 2 * INT_CHARS];
        char* p = put_int(put(line, fasta_reader::READ_LINE_HEAD), record.bases);
        p = put_int(put(put(p, fasta_reader::READ_LINE_TAIL), TOTAL_LINE_HEAD), record.bases);
        p = put(p, TOTAL_LINE_TAIL);
        log.append(line, static_cast<std::size_t>(p - line));
        text->passes_at.push_back(log.size());
        if (mark_passes_) text->first_pass.push_back(text->pass_ends.size() / (outputs + 1));
        if (record.bases > 0 && scan_.sizes() > 0) scan_into_text(record, scan, *text);
        if (!listing) continue;
        for (std::size_t i = 0; i < outputs; ++i) {
            text->heads_at.push_back(text->heads[i].size());
            if (text->text.texts[i].size() > text->starts[k * outputs + i])
                format_.formatters[i]->append_record_head(text->heads[i], record);
        }
    }
    last_per_record.resize(outputs + 1);
    for (std::size_t i = 0; i <= outputs; ++i)
        last_per_record[i] = (i < outputs ? text->text.texts[i] : log).size() /
                             std::max<std::size_t>(1, records.size());
    job.settled_output = part_bytes(text->text);
    job.batch = std::move(text);
}

// Hands the batch's records on in order, to be handed out once one task
// has made all of their passes.
void pipeline::publish_batch(std::vector<record_job*>& batch,
                             std::unique_ptr<sequence_buffer>& bases) {
    for (record_job* job : batch) job->dna = bases->data() + job->batch_at;
    batch.front()->batch_bases = std::move(bases);
    {
        std::lock_guard lock(m_);
        ++in_flight_;
        batch.back()->closes_unit = true;
        for (record_job* job : batch) {
            job->charged = static_cast<std::uint64_t>(job->bases);
            in_flight_bytes_ += job->charged;
            ready_.push_back(job);
        }
    }
    pool_.submit(batch.front()->index, 0, [this, jobs = batch] {
        guarded([&] {
            batch_scan scan(scan_);
            for (std::size_t k = 0; k < jobs.size(); ++k) {
                check_cancelled();
                // The next record's bases were written on another core:
                // on their way while this one is scanned.
                if (k + PREFETCH_AHEAD < jobs.size()) {
                    const char* next = jobs[k + PREFETCH_AHEAD]->dna;
                    __builtin_prefetch(next);
                    __builtin_prefetch(next + 64);
                }
                if (!jobs[k]->slots.empty()) scan_settled(*jobs[k], scan);
            }
            bool wake = false;
            {
                std::lock_guard lock(m_);
                for (record_job* job : jobs) {
                    job->charged += job->settled_output;
                    in_flight_bytes_ += job->settled_output;
                    buffered_ += job->settled_output;
                    job->visible = true;
                }
                wake = writer_waits_ == writer_wait::record && ready_.front() == jobs.front();
            }
            if (wake) out_cv_.notify_one();
        });
    });
    batch.clear();
}

// A record of a batch, not yet handed out: its slots are its task's alone.
void pipeline::scan_settled(record_job& job, batch_scan& scan) {
    const record_view record = job.view();
    const std::vector<hit_list>& hits = scan.find(record);
    std::size_t slot = 0;
    const std::function<void(pass_output&&)> emit = [&](pass_output&& part) {
        job.settled_output += part_bytes(part);
        job.slots[slot].parts.push_back(std::move(part));
    };
    if (sorted_) {
        slot = scan_.sizes();
        build_sorted(record, scan_, hits, format_, emit);
    }
    for (slot = 0; slot < scan_.sizes(); ++slot) {
        if (hits[slot].empty()) continue;
        pass_builder builder(record, scan_.size_at(slot), format_, emit);
        builder.add(hits[slot]);
        builder.finish();
    }
    for (record_job::pass_slot& s : job.slots) s.done = true;
}

// A record of a batch made as one text: its passes' texts and progress
// lines join the batch's, as the passes' parts would be written.
void pipeline::scan_into_text(const record_view& record, batch_scan& scan, batch_text& batch) {
    const std::vector<hit_list>& hits = scan.find(record);
    // The sorted outputs' lines first, as their part is written first.
    if (sorted_ && append_sorted(record, scan_, hits, format_, batch.text, scan.sorted) &&
        mark_passes_) {
        for (const std::string& t : batch.text.texts) batch.pass_ends.push_back(t.size());
        batch.pass_ends.push_back(batch.text.log.size());
    }
    for (std::size_t slot = 0; slot < scan_.sizes(); ++slot) {
        if (hits[slot].empty()) continue;
        pass_builder builder(record, scan_.size_at(slot), format_, batch.text, scan.table);
        builder.add(hits[slot]);
        builder.finish();
        if (!mark_passes_) continue;
        for (const std::string& t : batch.text.texts) batch.pass_ends.push_back(t.size());
        batch.pass_ends.push_back(batch.text.log.size());
    }
}

void pipeline::push_task(record_job& job, std::uint64_t order, std::function<void()> run) {
    pool_.submit(job.index, order, [this, run = std::move(run)] {
        guarded([&] {
            check_cancelled();
            run();
        });
    });
}

// A short record is one task; a long one is scanned in ranges, after which
// each unit size's pass is a task of its own. A plan that does not split
// has each size scan the whole record itself.
void pipeline::schedule(record_job& job) {
    const std::int64_t bases = job.bases;
    if (sorted_ && (bases <= range_bases_ || !scan_.splits()))
        job.slots[scan_.sizes()].pieces = std::make_unique<record_job::slot_pieces>(1);
    if (bases <= range_bases_) {
        push_task(job, 0, [this, &job] { scan_whole(job); });
        return;
    }
    if (!scan_.splits()) {
        // The sorted outputs need every size at once: one task scans them all.
        if (sorted_)
            push_task(job, 0, [this, &job] {
                std::vector<hit_list> hits;
                find_repeats(hits, job.dna, job.bases, scan_, {0, job.bases});
                sort_range(job, 0, hits);
            });
        for (std::size_t slot = 0; slot < scan_.sizes(); ++slot)
            push_task(job, 1 + slot, [this, &job, slot] { stream_pass(job, slot); });
        return;
    }
    const auto ranges = static_cast<std::size_t>((bases + range_bases_ - 1) / range_bases_);
    job.ranges.resize(ranges);
    job.ranges_left = ranges;
    if (sorted_) job.slots[scan_.sizes()].pieces = std::make_unique<record_job::slot_pieces>(ranges);
    for (std::size_t range = 0; range < ranges; ++range)
        push_task(job, range, [this, &job, range] { scan_range(job, range); });
}

std::uint64_t repeats_bound(const scan_plan& plan, std::int64_t bases, std::size_t slot) {
    return static_cast<std::uint64_t>(bases / repeat_stretch(plan, slot) + 1);
}

// At least hit_bound(bases, 0, sizes) for a small record, without a
// division for each slot: floor(b / s) is at most b / s.
std::uint64_t pipeline::small_hit_bound(std::int64_t bases) const {
    return static_cast<std::uint64_t>(static_cast<double>(bases) * hits_per_base_) +
           scan_.sizes() + 1;
}

// The hits of the slots from `first` up to `end` in `bases` bases.
std::uint64_t pipeline::hit_bound(std::int64_t bases, std::size_t first,
                                  std::size_t end) const {
    std::uint64_t bound = 0;
    for (std::size_t slot = first; slot < end; ++slot) bound += repeats_bound(scan_, bases, slot);
    return bound;
}

// The slots from `first` up to the one returned, whose hits in `bases`
// bases fit the hit budget together (one slot at least).
std::size_t pipeline::group_end(std::int64_t bases, std::size_t first) const {
    std::uint64_t bound = 0;
    std::size_t slot = first;
    for (; slot < scan_.sizes(); ++slot) {
        bound += hit_bound(bases, slot, slot + 1);
        if (bound > hit_budget_ && slot > first) break;
    }
    return slot;
}

// A short record, in groups of unit sizes whose hits fit the hit budget:
// each group's passes are made before the next group is scanned. The
// sorted outputs take every size at once, all the hits of the record.
void pipeline::scan_whole(record_job& job) {
    std::vector<hit_list> hits;
    const char* dna = job.dna;
    const std::int64_t bases = job.bases;
    const bool one_group = group_end(bases, 0) == scan_.sizes();
    if (sorted_) {
        find_repeats(hits, dna, bases, scan_, {0, bases});
        sort_range(job, 0, hits);
        if (!one_group) std::vector<hit_list>().swap(hits);
    }
    for (std::size_t first = 0; first < scan_.sizes();) {
        const std::size_t end = one_group ? scan_.sizes() : group_end(bases, first);
        if (!sorted_ || !one_group) {
            check_cancelled();
            hits.clear();
            const scan_plan group{scan_.size_at(first),
                                  {scan_.min_copies.begin() + static_cast<std::ptrdiff_t>(first),
                                   scan_.min_copies.begin() + static_cast<std::ptrdiff_t>(end)}};
            find_repeats(hits, dna, bases, group, {0, bases});
        }
        for (std::size_t slot = first; slot < end; ++slot) {
            check_cancelled();
            run_pass(job, slot, hits[slot - first]);
            hit_list().swap(hits[slot - first]);
            finish_pass(job, slot);
        }
        first = end;
    }
}

// One size of a plan that does not split, over the whole record, its hits
// a piece at a time into the pass: a size of one copy resumes its scan
// where the last piece ended, one of more copies is scanned a range at a
// time.
void pipeline::stream_pass(record_job& job, std::size_t slot) {
    const record_view record = job.view();
    const std::int64_t bases = record.bases, size = scan_.size_at(slot);
    pass_room room(*this, job, slot);
    pass_builder& builder = room.builder();
    if (scan_.min_at(slot) == 1) {
        hit_list hits;
        for (std::int64_t at = 0; at < bases;) {
            check_cancelled();
            hits.clear();
            at = find_single_copies(hits, record.dna, bases, size, at, hit_budget_);
            builder.add(hits);
        }
    } else {
        const scan_plan one = scan_.only(slot);
        std::vector<hit_list> hits;
        for (std::int64_t from = 0; from < bases; from += range_bases_) {
            check_cancelled();
            hits.clear();
            find_repeats(hits, record.dna, bases, one, {from, std::min(bases, from + range_bases_)});
            builder.add(hits[0]);
        }
    }
    builder.finish();
    finish_pass(job, slot);
}

void pipeline::scan_range(record_job& job, std::size_t range) {
    const std::int64_t bases = job.bases;
    const std::int64_t from = static_cast<std::int64_t>(range) * range_bases_;
    const std::int64_t to = std::min(bases, from + range_bases_);
    std::vector<hit_list>& lists = job.ranges[range];
    // A whole range starts its lists with room for a quarter more hits than
    // this thread's last whole range found: grown by doubling from empty,
    // a dense list is copied on the way and may hold twice its hits.
    thread_local std::vector<std::size_t> last_counts;
    const bool whole = to - from == range_bases_;
    if (whole && last_counts.size() == scan_.sizes()) {
        lists.resize(scan_.sizes());
        for (std::size_t slot = 0; slot < lists.size(); ++slot)
            lists[slot].reserve(last_counts[slot] + last_counts[slot] / 4);
    }
    find_repeats(lists, job.dna, bases, scan_, {from, to});
    if (whole) {
        last_counts.resize(lists.size());
        for (std::size_t slot = 0; slot < lists.size(); ++slot) last_counts[slot] = lists[slot].size();
    }
    // The lists stay until every pass has taken them: one grown by
    // doubling (a thread's first range, or one denser than its last) is
    // cut to its size, so that many threads' first ranges hold no more
    // than one thread's ranges do.
    for (hit_list& list : lists)
        if (list.capacity() - list.size() > list.size() / 4 + 64) list.shrink_to_fit();
    if (sorted_) sort_range(job, range, lists);
    {
        std::lock_guard lock(m_);
        if (--job.ranges_left > 0) return;
    }
    schedule_passes(job);
}

// Once every range is scanned: a task per pass, or, for a pass of many
// hits, per piece of it, so that the threads share a dense pass too.
void pipeline::schedule_passes(record_job& job) {
    std::vector<std::size_t> pieces(scan_.sizes());
    {
        std::lock_guard lock(m_);
        for (std::size_t slot = 0; slot < scan_.sizes(); ++slot) {
            std::int64_t count = 0;
            for (const std::vector<hit_list>& r : job.ranges) count += r[slot].size();
            pieces[slot] = static_cast<std::size_t>((count + PIECE_HITS - 1) / PIECE_HITS);
            if (pieces[slot] < 2) continue;
            auto p = std::make_unique<record_job::slot_pieces>(pieces[slot]);
            p->count = count;
            p->range_starts.reserve(job.ranges.size() + 1);
            std::int64_t before = 0;
            for (const std::vector<hit_list>& r : job.ranges) {
                p->range_starts.push_back(before);
                before += r[slot].size();
            }
            p->range_starts.push_back(before);
            job.slots[slot].pieces = std::move(p);
        }
    }
    std::uint64_t order = job.ranges.size();
    for (std::size_t slot = 0; slot < scan_.sizes(); ++slot) {
        if (pieces[slot] >= 2) {
            for (std::size_t piece = 0; piece < pieces[slot]; ++piece)
                push_task(job, order++,
                          [this, &job, slot, piece] { build_piece(job, slot, piece); });
            continue;
        }
        push_task(job, order++, [this, &job, slot] {
            // Each range's hits go once the pass has taken them.
            pass_room room(*this, job, slot);
            pass_builder& builder = room.builder();
            for (std::vector<hit_list>& r : job.ranges) {
                builder.add(r[slot]);
                hit_list().swap(r[slot]);
            }
            builder.finish();
            finish_pass(job, slot);
        });
    }
}

// The hits of ranks from `piece` * PIECE_HITS on, across the ranges; the
// lists of other ranges may be freed meanwhile, and are not looked at.
void pipeline::build_piece(record_job& job, std::size_t slot, std::size_t piece) {
    const record_job::slot_pieces& p = *job.slots[slot].pieces;
    const std::int64_t count = p.count;
    const std::int64_t from = static_cast<std::int64_t>(piece) * PIECE_HITS;
    const std::int64_t to = std::min(count, from + PIECE_HITS);
    pass_room room(*this, job, slot, piece, from);
    pass_builder& builder = room.builder();
    const std::vector<std::int64_t>& starts = p.range_starts;
    auto range = static_cast<std::size_t>(
        std::upper_bound(starts.begin(), starts.end(), from) - starts.begin() - 1);
    for (; range < job.ranges.size() && starts[range] < to; ++range) {
        const std::int64_t lo = std::max(from, starts[range]) - starts[range];
        const std::int64_t hi = std::min(to, starts[range + 1]) - starts[range];
        if (hi > lo)
            builder.add(std::span<const repeat_hit>(job.ranges[range][slot]).subspan(lo, hi - lo));
    }
    if (to == count) {
        room.ending = true;
        builder.end_piece();
    }
    piece_done(job, slot, piece, builder.kept());
}

// A piece's parts are all made. The hits of the ranges below every piece
// still at work (those before the first piece not made) are taken out of
// the job, as a pass made by one builder frees them as it goes, and freed
// once the lock is let go; once every piece is made, the last part, with
// the progress lines, ends the pass (and a pass done lets the job go: the
// job's lists are touched only under the lock until then).
void pipeline::piece_done(record_job& job, std::size_t slot, std::size_t piece,
                          std::int64_t kept) {
    record_job::pass_slot& s = job.slots[slot];
    record_job::slot_pieces& p = *s.pieces;
    std::vector<hit_list> unused;
    bool wake_writer = false, wake_builders = false;
    {
        std::lock_guard lock(m_);
        p.kept += kept;
        wake_builders = piece_made(job, slot, piece) && budget_waiters_ > 0;
        const bool all = p.next == p.made.size();
        const std::int64_t below = all ? p.count : static_cast<std::int64_t>(p.next) * PIECE_HITS;
        for (; p.freed < job.ranges.size() && p.range_starts[p.freed + 1] <= below; ++p.freed)
            unused.push_back(std::exchange(job.ranges[p.freed][slot], hit_list()));
        if (all) {
            const std::uint64_t before = p.last.log.size();
            append_pass_log(p.last.log, format_, p.count, p.kept);
            const std::uint64_t bytes = p.last.log.size() - before;
            job.charged += bytes;
            in_flight_bytes_ += bytes;
            buffered_ += bytes;
            s.parts.push_back(std::move(p.last));
            s.done = true;
        }
        wake_writer = writer_waits_for(job, slot);
    }
    if (wake_writer) out_cv_.notify_one();
    if (wake_builders) room_cv_.notify_all();
}

// With the lock held: a part of a piece goes to the writer when every
// piece before it is made (after what the piece held), or waits.
// Returns whether the writer is to be woken.
bool pipeline::place(record_job& job, std::size_t slot, std::size_t piece, pass_output&& part) {
    record_job::pass_slot& s = job.slots[slot];
    std::vector<pass_output>& held = s.pieces->waiting[piece];
    if (piece != s.pieces->next) {
        held.push_back(std::move(part));
        return false;
    }
    for (pass_output& p : held) s.parts.push_back(std::move(p));
    held.clear();
    s.parts.push_back(std::move(part));
    return writer_waits_for(job, slot);
}

// With the lock held: the piece is made; the pieces made in a row from the
// next one on go to the writer. Returns whether the next piece moved on (a
// piece that waits for room may now be in turn).
bool pipeline::piece_made(record_job& job, std::size_t slot, std::size_t piece) {
    record_job::pass_slot& s = job.slots[slot];
    record_job::slot_pieces& p = *s.pieces;
    p.made[piece] = 1;
    const std::size_t before = p.next;
    while (p.next < p.made.size() && p.made[p.next] != 0) {
        for (pass_output& held : p.waiting[p.next]) s.parts.push_back(std::move(held));
        p.waiting[p.next].clear();
        ++p.next;
    }
    return p.next != before;
}

void pipeline::run_pass(record_job& job, std::size_t slot, const hit_list& hits) {
    if (hits.empty()) return;
    pass_room room(*this, job, slot);
    room.builder().add(hits);
    room.builder().finish();
}

// The builder of the pass being written waits for room in its backlog
// alone, any other builder while the budget is full. That never waits for
// good: the writer takes the parts of the pass being written, whose
// builder has been started and is not held by the budget. Tasks run
// lowest key first, and the writer writes passes in key order: a builder
// that waits was started after every task of a lower key was, the pass
// being written among them, or before it had been queued, and then it is
// the task that queued it that takes it next: a record's passes are
// queued at once, by the reader or by its last range, whose worker is
// then free.
// Waits, with `lock` held on m_, until a part of `slot` may be made: when
// the slot is being written and its maker's turn has come (`in_turn`), for
// room in the slot's backlog alone; otherwise while the budget is full.
// Throws work_cancelled once the work is cancelled.
template <class InTurn>
void pipeline::wait_for_room(std::unique_lock<std::mutex>& lock, const record_job& job,
                             std::size_t slot, const InTurn& in_turn) {
    const std::deque<pass_output>& parts = job.slots[slot].parts;
    for (;;) {
        if (stopping_) throw work_cancelled{};  // between batches
        if (in_turn() && is_writing(job, slot)) {
            if (parts.size() < BACKLOG_PARTS && (parts.empty() || backlog_bytes(parts) < BACKLOG_BYTES))
                return;
            ++backlog_waiters_;
            room_cv_.wait(lock);
            --backlog_waiters_;
        } else {
            if (buffered_ < budget_) return;
            ++budget_waiters_;
            room_cv_.wait(lock);
            --budget_waiters_;
        }
    }
}

void pipeline::make_room(record_job& job, std::size_t slot, pass_room& room) {
    std::unique_lock lock(m_);
    const record_job::pass_slot& s = job.slots[slot];
    wait_for_room(lock, job, slot,
                  [&] { return room.piece == WHOLE || room.piece == s.pieces->next; });
    // A builder's first part is reserved as the last part made anywhere:
    // the many pieces of a dense pass begin at once.
    room.reserved = room.last > 0 ? room.last : last_part_;
    buffered_ += room.reserved;
}

void pipeline::deliver(record_job& job, std::size_t slot, pass_output&& part, pass_room& room) {
    bool wake_writer = false, wake_builders = false;
    {
        std::lock_guard lock(m_);
        // Output waiting to be written counts against the read-ahead.
        const std::uint64_t bytes = part_bytes(part);
        job.charged += bytes;
        in_flight_bytes_ += bytes;
        const bool was_full = buffered_ >= budget_;
        buffered_ = buffered_ - room.reserved + bytes;
        room.reserved = 0;
        room.last = bytes;
        last_part_ = bytes;
        wake_builders = budget_waiters_ > 0 && was_full && buffered_ < budget_;
        if (room.piece == WHOLE) {
            job.slots[slot].parts.push_back(std::move(part));
            wake_writer = writer_waits_for(job, slot);
        } else if (room.ending) {
            // The last piece of a long ID's pass may end in several parts:
            // the last one is held, those before it go in order.
            record_job::slot_pieces& p = *job.slots[slot].pieces;
            if (p.last_held) wake_writer = place(job, slot, room.piece, std::move(p.last));
            p.last = std::move(part);
            p.last_held = true;
        } else {
            wake_writer = place(job, slot, room.piece, std::move(part));
        }
    }
    if (wake_writer) out_cv_.notify_one();
    if (wake_builders) room_cv_.notify_all();
}

// Ranges are sorted in any order; their parts join the sorted slot in
// range order, and the slot is done after the last range. The range next
// in order hands its parts on as they are made; the others keep theirs
// until their turn. Every part waits for room first: the next range, when
// its slot is being written, in the slot's backlog alone (the writer takes
// those parts), any other range while the budget is full. The next range
// has been started (range tasks run lowest first) and, once the writer is
// at this slot, is held by nothing but the writer: no wait lasts.
void pipeline::sort_range(record_job& job, std::size_t range, const std::vector<hit_list>& hits) {
    const std::size_t slot = scan_.sizes();
    record_job::pass_slot& s = job.slots[slot];
    // The sort's own table of the range's repeats counts against the budget
    // while it is made: a range that is not next waits until there is room.
    const std::uint64_t table = sorted_table_bytes(hits);
    {
        std::unique_lock lock(m_);
        ++budget_waiters_;
        room_cv_.wait(lock,
                      [&] { return stopping_ || range == s.pieces->next || buffered_ < budget_; });
        --budget_waiters_;
        if (stopping_) throw work_cancelled{};
        buffered_ += table;
    }
    struct table_release {
        pipeline& p;
        std::uint64_t bytes;
        ~table_release() {
            bool wake = false;
            {
                std::lock_guard lock(p.m_);
                const bool was_full = p.buffered_ >= p.budget_;
                p.buffered_ -= bytes;
                wake = p.budget_waiters_ > 0 && was_full && p.buffered_ < p.budget_;
            }
            if (wake) p.room_cv_.notify_all();
        }
    } release_table{*this, table};
    // Room is waited for before a part is made, and as many bytes as the
    // last part took reserved meanwhile (as a pass's builder does), so
    // that the ranges that wait hold no part made.
    std::uint64_t reserved = 0, last = 0;
    const std::function<void()> before = [&] {
        std::unique_lock lock(m_);
        wait_for_room(lock, job, slot, [&] { return range == s.pieces->next; });
        reserved = last > 0 ? last : last_part_;
        buffered_ += reserved;
    };
    build_sorted(job.view(), scan_, hits, format_, [&](pass_output&& part) {
        bool wake_writer = false, wake_builders = false;
        {
            std::lock_guard lock(m_);
            const std::uint64_t bytes = part_bytes(part);
            job.charged += bytes;
            in_flight_bytes_ += bytes;
            const bool was_full = buffered_ >= budget_;
            buffered_ = buffered_ - reserved + bytes;
            reserved = 0;
            last = bytes;
            last_part_ = bytes;
            wake_builders = budget_waiters_ > 0 && was_full && buffered_ < budget_;
            wake_writer = place(job, slot, range, std::move(part));
        }
        if (wake_writer) out_cv_.notify_one();
        if (wake_builders) room_cv_.notify_all();
    }, &before);
    bool wake_writer = false, wake_builders = false;
    {
        std::lock_guard lock(m_);
        // A range that waits may now be the next one.
        wake_builders = piece_made(job, slot, range) && budget_waiters_ > 0;
        if (s.pieces->next == s.pieces->made.size()) s.done = true;
        wake_writer = writer_waits_for(job, slot);
    }
    if (wake_writer) out_cv_.notify_one();
    if (wake_builders) room_cv_.notify_all();
}

// Once the last pass of a job is done the job may be released and reused:
// nothing of it may be touched after this.
void pipeline::finish_pass(record_job& job, std::size_t slot) {
    bool wake = false;
    {
        std::lock_guard lock(m_);
        job.slots[slot].done = true;
        wake = writer_waits_for(job, slot);
    }
    if (wake) out_cv_.notify_one();
}

record_job& pipeline::next_record() {
    std::unique_lock lock(m_);
    writer_waits_ = writer_wait::record;
    out_cv_.wait(lock,
                 [&] { return (!ready_.empty() && ready_.front()->visible) || out_of_memory_; });
    writer_waits_ = writer_wait::none;
    if (out_of_memory_) throw std::bad_alloc();
    record_job* job = ready_.front();
    ready_.pop_front();
    return *job;
}

bool pipeline::next_part(record_job& job, std::size_t slot, pass_output& part) {
    if (job.settled) {  // made whole; counted off when released
        std::deque<pass_output>& parts = job.slots[slot].parts;
        if (parts.empty()) return false;
        part = std::move(parts.front());
        parts.pop_front();
        return true;
    }
    std::unique_lock lock(m_);
    if (writing_job_ != &job || writing_slot_ != slot) {
        writing_job_ = &job;
        writing_slot_ = slot;
        // Its builder may be held by the budget.
        if (budget_waiters_ + backlog_waiters_ > 0) room_cv_.notify_all();
    }
    record_job::pass_slot& s = job.slots[slot];
    writer_waits_ = writer_wait::part;
    out_cv_.wait(lock, [&] { return !s.parts.empty() || s.done || out_of_memory_; });
    writer_waits_ = writer_wait::none;
    if (out_of_memory_) throw std::bad_alloc();
    if (s.parts.empty()) return false;
    part = std::move(s.parts.front());
    s.parts.pop_front();
    const std::uint64_t bytes = part_bytes(part);
    job.charged -= bytes;
    in_flight_bytes_ -= bytes;
    const bool was_full = buffered_ >= budget_;
    buffered_ -= bytes;
    const bool wake_builder = (backlog_waiters_ > 0 && s.parts.size() < BACKLOG_PARTS) ||
                              (budget_waiters_ > 0 && was_full && buffered_ < budget_);
    const bool wake_reader = reader_waits_ && read_ahead_open();
    lock.unlock();
    if (wake_builder) room_cv_.notify_all();
    if (wake_reader) read_cv_.notify_one();
    return true;
}

void pipeline::release(record_job& job) {
    job.batch.reset();  // the writer's until handed back
    // The records of a batch are handed back with its last one.
    released_.push_back(&job);
    if (!job.closes_unit) return;
    bool wake = false, wake_builders = false;
    {
        std::lock_guard lock(m_);
        const bool was_full = buffered_ >= budget_;
        for (record_job* done : released_) {
            done->ranges.clear();
            if (done->batch_bases) free_bases_.push_back(std::move(done->batch_bases));
            if (writing_job_ == done) writing_job_ = nullptr;
            in_flight_bytes_ -= done->charged;
            done->charged = 0;
            buffered_ -= done->settled_output;
            done->settled_output = 0;
            free_.push_back(done);
        }
        released_.clear();
        wake_builders = budget_waiters_ > 0 && was_full && buffered_ < budget_;
        --in_flight_;
        wake = reader_waits_ && read_ahead_open();
    }
    if (wake) read_cv_.notify_one();
    if (wake_builders) room_cv_.notify_all();
}

}  // namespace tandoscan
