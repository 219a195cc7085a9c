#include "work/pipeline.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "base/cpu_features.h"
#include "base/text.h"
#include "work/growth_gate.h"
#include "work/ordered_pool.h"
#include "work/pass.h"
#include "work/progress.h"
#include "work/read_ahead.h"
#include "work/small_records.h"
#include "base/threads.h"

namespace tandoscan {

namespace {

// The output made and not yet taken, whatever the number of threads: a
// budget that grew with them would let many threads' passes hold more
// than one thread's ever does.
constexpr std::uint64_t DEFAULT_BUDGET = std::uint64_t{96} << 20;

// The part being written holds at most this many parts of its task
// waiting, and beyond one part no more than this many bytes of their room
// (the parts of a long ID).
constexpr std::size_t BACKLOG_PARTS = 4;
constexpr std::uint64_t BACKLOG_BYTES = std::uint64_t{64} << 20;

// Small records are read and scanned in groups, one task each: a group
// ends at this many bases, records, or hits its records may hold at most,
// whatever the number of threads. Its records' lines grow one part, handed
// on at a record's beginning once it holds GROUP_PART_BYTES (a record of
// dense output among them), so that a group holds at most that much and
// one record's lines made and not yet taken.
constexpr std::int64_t GROUP_BASES = std::int64_t{256} << 10;
constexpr std::size_t GROUP_RECORDS = 4096;
constexpr std::uint64_t GROUP_HITS = std::uint64_t{128} << 10;
constexpr std::uint64_t GROUP_PART_BYTES = std::uint64_t{1} << 20;

// A record whose ID is longer is never grouped: every line of a file that
// names records by ID holds its ID, and a group's part is made whole.
constexpr std::size_t SMALL_ID = 256;

// The room of written texts kept to be filled again (see text_pool).
constexpr std::size_t TEXT_ROOM = std::size_t{8} << 20;

// Under a limit of the address space, a task other than the head goes on
// only while this much is left besides (and room for the reader's next
// record): the room the head may take as one thread's would (the parts it
// has waiting, and one more).
constexpr std::uint64_t HEAD_ROOM = BACKLOG_BYTES + (std::uint64_t{32} << 20);

// How far ahead of a group text's end its next lines are asked for.
constexpr std::size_t TEXT_AHEAD = 256;

// The most room a group's text is given before it is made.
constexpr std::size_t GROUP_ROOM = std::size_t{8} << 20;

// A group's records are scanned with the bases of the one this far ahead
// on their way into the cache.
constexpr std::size_t PREFETCH_AHEAD = 2;

// A long record's pass of more hits than this is made in pieces of this
// many, each by a task of its own (a multiple of PASS_BATCH: the pieces
// make the parts the whole pass would).
constexpr std::int64_t PIECE_HITS = std::int64_t{4} * PASS_BATCH;

// The keys of a record's tasks: (record, step, piece). A record whole, a
// group or the input's end is one task at step 0; a long record's head is
// at step 0, its ranges at step 1, the pass of slot s at step 2 + s.
constexpr std::uint64_t RANGES = 1, PASSES = 2;
// The fewest bases of a window of the sorted outputs over a whole record.
constexpr std::int64_t MIN_WINDOW = std::int64_t{1} << 16;

std::size_t max_in_flight(int threads) { return 2 + 2 * static_cast<std::size_t>(threads); }

// A repeat of the unit size of `plan`'s `slot` (k bases, m copies) ends a
// stretch of (m-1)k bases at least in which no other repeat of that size
// begins (one at least).
std::int64_t repeat_stretch(const scan_plan& plan, std::size_t slot) {
    return std::max<std::int64_t>(1, (plan.min_at(slot) - 1) * plan.size_at(slot));
}

// A record read alone: its bases and ID, and, scanned in ranges, each
// range's hits until the passes take them.
struct long_record {
    std::shared_ptr<read_ahead> ahead;
    sequence_record record;
    std::uint64_t index = 0;
    std::int64_t bases = 0;
    std::uint64_t charged = 0;
    std::vector<std::vector<hit_list>> ranges;  // [range][slot]
    std::atomic<std::size_t> ranges_left{0};
    // A pass in pieces: the ranks before each range's hits ([slot][range],
    // and the count after the last), and the pieces not yet made that take
    // hits of each range ([range * sizes + slot]): a range's hits go once
    // the last of them is made.
    std::vector<std::vector<std::int64_t>> range_starts;
    std::unique_ptr<std::atomic<std::uint32_t>[]> takers;
    // With loci: each range's kept repeats, widened, and the furthest
    // reach among them, until every range's loci are made.
    std::vector<std::vector<locus_member>> members;
    std::vector<std::int64_t> reach;
    std::atomic<std::size_t> loci_left{0};

    record_view view() const {
        return {record.name, record.bases.data(), bases, record.id, record.n_bases, index};
    }
    ~long_record() {
        if (ahead) ahead->let_go(charged, &record.bases, nullptr);
    }
};

// Small records read one after the other, scanned by one task.
struct record_group {
    std::shared_ptr<read_ahead> ahead;
    std::unique_ptr<small_records> records;
    std::uint64_t charged = 0;
    ~record_group() {
        if (ahead) ahead->let_go(charged, nullptr, &records);
    }
};

}  // namespace

std::uint64_t repeats_bound(const scan_plan& plan, std::int64_t bases, std::size_t slot) {
    return static_cast<std::uint64_t>(bases / repeat_stretch(plan, slot) + 1);
}

class pipeline::planner {
public:
    using pool_type = ordered_pool<part>;
    using emitter = pool_type::emitter;

    planner(const scan_plan& scan, const format_plan& format, fasta_reader& reader,
            const pipeline_settings& s)
        : scan_(scan),
          format_(format),
          reader_(reader),
          threads_(std::max(1, s.threads)),
          range_bases_(std::max<std::int64_t>(1, s.range_bases)),
          sorted_(format.any_sorted()),
          loci_gap_(s.loci_gap),
          budget_(s.budget_bytes > 0 ? s.budget_bytes : DEFAULT_BUDGET),
          group_hits_(GROUP_HITS),
          small_record_(std::min(s.small_record, SMALL_RECORD)),
          mark_passes_(s.mark_passes),
          hits_per_base_([&scan] {
              double sum = 0;
              for (std::size_t slot = 0; slot < scan.sizes(); ++slot)
                  sum += 1.0 / static_cast<double>(repeat_stretch(scan, slot));
              return sum;
          }()),
          hit_budget_(static_cast<std::size_t>(std::max<std::uint64_t>(
              1, budget_ / (2 * sizeof(repeat_hit) * static_cast<std::uint64_t>(threads_))))),
          // A task's scan holds up to its hit budget, besides its result.
          gate_(
              growth_gate::under_limits(HEAD_ROOM, hit_budget_ * sizeof(repeat_hit), reader_need_)),
          ahead_(std::make_shared<read_ahead>(max_in_flight(threads_), max_in_flight(1),
                                              allowed_by(gate_))),
          texts_(format.formatters.size(), TEXT_ROOM),
          pool_(budget_, BACKLOG_PARTS, BACKLOG_BYTES, allowed_by(gate_)) {
        // The reader first: the workers take the threads that are left. It
        // reads nothing until they have started: the reader and a worker
        // run at once, or the work does not start.
        if (!reader_thread_.start([this] { read_loop(); })) throw thread_start_error();
        try {
            workers_ = pool_.start(threads_);
        } catch (...) {
            cancel();
            reader_thread_.join();
            throw;
        }
        ahead_->open();
    }
    ~planner() {
        cancel();
        reader_thread_.join();
    }

    bool next(part& out) {
        if (pool_.next(out)) return true;
        if (reader_failed_.load()) throw std::bad_alloc();
        return false;
    }
    void cancel() {
        cancelled_.store(true, std::memory_order_relaxed);
        ahead_->stop();
        pool_.cancel();
    }
    int workers() const { return workers_; }
    void recycle(part& written) { texts_.give(written.texts); }

private:
    void read_loop() noexcept;
    void read_records();
    void submit_group(std::shared_ptr<record_group>& group, std::int64_t bases);
    void plan_record(std::shared_ptr<long_record> rec);
    std::uint64_t small_hit_bound(std::int64_t bases) const;
    std::uint64_t hit_bound(std::int64_t bases, std::size_t first, std::size_t end) const;
    std::size_t group_end(std::int64_t bases, std::size_t first) const;

    static part_maker::hand_on_fn emit_to(emitter& e);
    part_maker streamed(emitter& e, const std::shared_ptr<const void>& keep) const;
    void sort_into(part_maker& m, emitter& e, const record_view& record,
                   const std::vector<hit_list>& hits) const;
    bool sorted_lines(part_maker& m, const record_view& record, const std::vector<hit_list>& hits,
                      sorted_scratch& sorted, loci_scratch& loci) const;
    void sort_in_windows(part_maker& m, emitter& e, const record_view& record) const;
    static std::function<bool(std::uint64_t, std::uint64_t)> allowed_by(
        const std::shared_ptr<growth_gate>& gate) {
        if (!gate) return {};
        return
            [gate](std::uint64_t tasks, std::uint64_t bytes) { return gate->allows(tasks, bytes); };
    }
    static void check(emitter& e) {
        if (e.cancelled()) throw pool_cancelled{};
    }
    static void begin(part_maker& m, const long_record& rec);

    // The tasks.
    void make_group(const record_group& group, const std::shared_ptr<const void>& keep,
                    emitter& e) const;
    void make_whole(const std::shared_ptr<long_record>& rec, emitter& e) const;
    void make_range(const std::shared_ptr<long_record>& rec, std::size_t range, emitter& e) const;
    void make_loci(const std::shared_ptr<long_record>& rec, std::size_t range, emitter& e) const;
    void plan_passes(const std::shared_ptr<long_record>& rec, emitter& e) const;
    void make_pass(const std::shared_ptr<long_record>& rec, std::size_t slot, emitter& e) const;
    void make_piece(const std::shared_ptr<long_record>& rec, std::size_t slot, std::size_t piece,
                    emitter& e) const;
    void make_sorted_whole(const std::shared_ptr<long_record>& rec, emitter& e) const;
    void make_stream_pass(const std::shared_ptr<long_record>& rec, std::size_t slot,
                          emitter& e) const;

    const scan_plan& scan_;
    const format_plan& format_;
    fasta_reader& reader_;
    const int threads_;
    const std::int64_t range_bases_;
    const bool sorted_;            // the run has sorted outputs
    const std::int64_t loci_gap_;  // they take loci joined at this gap; negative: repeats
    const std::uint64_t budget_;
    const std::uint64_t group_hits_;   // the hits a group's records may hold
    const std::int64_t small_record_;  // the most bases of a record grouped
    const bool mark_passes_;
    const double hits_per_base_;    // the sum over the slots of 1 / their stretch
    const std::size_t hit_budget_;  // the hits one scan holds at once
    // What reading the next record may take: a buffer of bases as large as
    // the longest record yet, grown by doubling; none once the input ended.
    std::atomic<std::uint64_t> reader_need_{0};
    std::shared_ptr<growth_gate> gate_;  // under limits of the address space
    std::shared_ptr<read_ahead> ahead_;
    mutable text_pool texts_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> reader_failed_{false};
    int workers_ = 0;
    pool_type pool_;
    lean_thread reader_thread_;  // after the pool, which it submits to
};

// ---- planning: the reader's thread ----

void pipeline::planner::read_loop() noexcept {
    try {
        read_records();
    } catch (const pool_cancelled&) {
    } catch (const std::bad_alloc&) {
        reader_failed_.store(true);
        cancel();
    }
}

void pipeline::planner::read_records() {
    // Every record is read into `fresh`, warm in this core's cache. A
    // small record is copied from there among its group's; a long one
    // takes its bases over (and the next read takes a buffer given back).
    sequence_record fresh;
    std::string fresh_log;
    std::shared_ptr<record_group> group;
    std::int64_t group_bases = 0;
    std::uint64_t group_hits = 0;
    for (std::uint64_t index = 0;; ++index) {
        // A group is one unit of read-ahead: room is asked for once.
        if (!group) {
            if (!ahead_->wait_for_room()) return;
            ahead_->take_spare(fresh.bases);
        } else if (cancelled_.load(std::memory_order_relaxed)) {
            return;
        }
        fresh_log.clear();
        const read_status status = reader_.read_record(fresh, fresh_log);
        const std::int64_t bases = status == read_status::record ? fresh.bases.size() : 0;
        const bool scan = status == read_status::record && bases > 0;
        // A record whose output may be large is one of its own, held to
        // the budget: a group's part is made whole before it is taken. So
        // is one whose ID is long: every line naming records by ID holds it.
        const std::uint64_t hits = scan && bases <= small_record_ ? small_hit_bound(bases) : 0;
        const bool small = status == read_status::record && bases <= small_record_ &&
                           hits <= group_hits_ && fresh.id.size() <= SMALL_ID;
        if (small) {
            if (!group) {
                group = std::make_shared<record_group>();
                group->records = ahead_->take_group();
                group->records->clear();
            }
            group->records->add(fresh, index);
            group_bases += bases;
            group_hits += hits;
            if (group_bases >= GROUP_BASES || group_hits >= group_hits_ ||
                group->records->size() >= GROUP_RECORDS) {
                submit_group(group, group_bases);
                group_bases = 0;
                group_hits = 0;
            }
            continue;
        }
        // A record of its own: the group before it goes first.
        if (group) {
            submit_group(group, group_bases);
            group_bases = 0;
            group_hits = 0;
        }
        if (status != read_status::record) {
            reader_need_.store(0, std::memory_order_relaxed);
            ahead_->end_of_input();
            // The input's end: its lines, and the entry that says how it ended.
            std::string log = std::move(fresh_log);
            if (status == read_status::end_of_file) append_input_end(log);
            pool_.submit({index, 0, 0}, [this, log = std::move(log), index, status](emitter& e) {
                part p;
                p.texts.resize(format_.formatters.size());
                p.log = log;
                record_entry entry;
                entry.view = {{}, nullptr, 0, {}};
                entry.index = index;
                entry.status = status;
                p.records.push_back(entry);
                p.cuts.push_back({cut::kind::record, 0});
                for (std::size_t i = 0; i < p.texts.size(); ++i) p.at.push_back(0);
                p.at.push_back(p.log.size());
                p.at.push_back(0);
                const std::uint64_t bytes = p.bytes();
                e.emit(std::move(p), bytes);
            });
            pool_.close();
            return;
        }
        if (const auto need = 2 * static_cast<std::uint64_t>(bases);
            need > reader_need_.load(std::memory_order_relaxed))
            reader_need_.store(need, std::memory_order_relaxed);
        auto rec = std::make_shared<long_record>();
        rec->index = index;
        rec->bases = bases;
        // The name stays: the next record keeps it when its header is
        // missing altogether. The ID is the record's only copy: a long one
        // is not kept for the next.
        rec->record.name = fresh.name;
        rec->record.id.swap(fresh.id);
        if (fresh.id.capacity() > SMALL_ID) std::string().swap(fresh.id);
        rec->record.bases.swap(fresh.bases);
        rec->record.n_bases = fresh.n_bases;
        rec->charged = static_cast<std::uint64_t>(bases) + rec->record.id.size();
        ahead_->add(rec->charged);
        rec->ahead = ahead_;
        plan_record(std::move(rec));
    }
}

void pipeline::planner::submit_group(std::shared_ptr<record_group>& group, std::int64_t bases) {
    group->charged = static_cast<std::uint64_t>(bases);
    ahead_->add(group->charged);
    group->ahead = ahead_;
    const std::uint64_t first = group->records->index(0);
    pool_.submit({first, 0, 0}, [this, g = std::move(group)](emitter& e) { make_group(*g, g, e); });
    group.reset();
}

// A record up to a range long is one task; a longer one is scanned in
// ranges, after which each unit size's pass is a task of its own (see
// plan_passes). A plan that does not split has each size scan the whole
// record itself, and the sorted outputs one task of their own.
void pipeline::planner::plan_record(std::shared_ptr<long_record> rec) {
    const std::uint64_t r = rec->index;
    const bool scanned = rec->bases > 0 && scan_.sizes() > 0;
    if (!scanned || rec->bases <= range_bases_) {
        pool_.submit({r, 0, 0}, [this, rec](emitter& e) { make_whole(rec, e); });
        return;
    }
    pool_.submit({r, 0, 0}, [this, rec](emitter& e) {
        part_maker m = streamed(e, rec);
        begin(m, *rec);
        m.finish();
    });
    if (!scan_.splits()) {
        if (sorted_)
            pool_.submit({r, RANGES, 0}, [this, rec](emitter& e) { make_sorted_whole(rec, e); });
        for (std::size_t slot = 0; slot < scan_.sizes(); ++slot)
            pool_.submit({r, PASSES + slot, 0},
                         [this, rec, slot](emitter& e) { make_stream_pass(rec, slot, e); });
        return;
    }
    const auto ranges = static_cast<std::size_t>((rec->bases + range_bases_ - 1) / range_bases_);
    rec->ranges.resize(ranges);
    rec->ranges_left.store(ranges);
    if (sorted_ && loci_gap_ >= 0) {
        rec->members.resize(ranges);
        rec->reach.assign(ranges, NO_REACH);
        rec->loci_left.store(ranges);
    }
    for (std::size_t range = 0; range < ranges; ++range)
        pool_.submit({r, RANGES, range},
                     [this, rec, range](emitter& e) { make_range(rec, range, e); });
}

// At least hit_bound(bases, 0, sizes) for a small record, without a
// division for each slot: floor(b / s) is at most b / s.
std::uint64_t pipeline::planner::small_hit_bound(std::int64_t bases) const {
    return static_cast<std::uint64_t>(static_cast<double>(bases) * hits_per_base_) + scan_.sizes() +
           1;
}

// The hits of the slots from `first` up to `end` in `bases` bases.
std::uint64_t pipeline::planner::hit_bound(std::int64_t bases, std::size_t first,
                                           std::size_t end) const {
    std::uint64_t bound = 0;
    for (std::size_t slot = first; slot < end; ++slot) bound += repeats_bound(scan_, bases, slot);
    return bound;
}

// The slots from `first` up to the one returned, whose hits in `bases`
// bases fit the hit budget together (one slot at least).
std::size_t pipeline::planner::group_end(std::int64_t bases, std::size_t first) const {
    std::uint64_t bound = 0;
    std::size_t slot = first;
    for (; slot < scan_.sizes(); ++slot) {
        bound += hit_bound(bases, slot, slot + 1);
        if (bound > hit_budget_ && slot > first) break;
    }
    return slot;
}

// ---- the tasks ----

// Hands a task's parts to the pool, each counted by the room it holds.
part_maker::hand_on_fn pipeline::planner::emit_to(emitter& e) {
    return [&e](part&& p) {
        const std::uint64_t bytes = p.bytes();
        e.emit(std::move(p), bytes);
    };
}

// A task's parts, each handed on as it ends, each made once there is room.
part_maker pipeline::planner::streamed(emitter& e, const std::shared_ptr<const void>& keep) const {
    part_maker m(
        format_, part_maker::mode::streamed, false, emit_to(e), [&e] { e.make_room(); }, &texts_);
    m.current().keep = keep;
    return m;
}

// The sorted outputs' lines of `hits` into `m`, the sort's own tables
// counted against the budget while they are made.
void pipeline::planner::sort_into(part_maker& m, emitter& e, const record_view& record,
                                  const std::vector<hit_list>& hits) const {
    const std::uint64_t table = loci_gap_ >= 0 ? loci_table_bytes(hits) : sorted_table_bytes(hits);
    e.hold(table);
    sorted_scratch sorted;
    loci_scratch loci;
    sorted_lines(m, record, hits, sorted, loci);
    e.let_go(table);
}

// The sorted outputs' lines of a record's `hits`, repeats or loci;
// whether there were any.
bool pipeline::planner::sorted_lines(part_maker& m, const record_view& record,
                                     const std::vector<hit_list>& hits, sorted_scratch& sorted,
                                     loci_scratch& loci) const {
    if (loci_gap_ >= 0) return build_loci(record, scan_, hits, loci_gap_, m, loci);
    return build_sorted(record, scan_, hits, m, sorted);
}

// The sorted outputs' lines of every size over a whole record, a window of
// positions at a time, each window's hits within the hit budget: the sizes
// of one copy resume their scan where the window before ended, the others
// scan the window's range; with loci, the last locus of a window stays
// open into the next.
void pipeline::planner::sort_in_windows(part_maker& m, emitter& e,
                                        const record_view& record) const {
    const std::int64_t bases = record.bases;
    // (At least MIN_WINDOW bases, or a range where ranges are shorter: a
    // window's scan and parts have their own cost.)
    const auto window =
        static_cast<std::int64_t>(std::max(static_cast<double>(std::min(MIN_WINDOW, range_bases_)),
                                           static_cast<double>(hit_budget_) / hits_per_base_));
    // The plan without its sizes of one copy (their minimum above any
    // record's length: the scan finds none of them), which split.
    scan_plan split = scan_;
    std::vector<std::int64_t> resume(scan_.sizes(), -1);
    for (std::size_t slot = 0; slot < scan_.sizes(); ++slot)
        if (scan_.min_at(slot) == 1) {
            split.min_copies[slot] = std::numeric_limits<std::int64_t>::max();
            resume[slot] = 0;
        }
    std::vector<hit_list> hits;
    sorted_scratch sorted;
    std::vector<locus_member> members;
    window_loci loci(record, loci_gap_, m);
    for (std::int64_t from = 0; from < bases;) {
        check(e);
        const std::int64_t to = std::min(bases, from + window);
        for (hit_list& h : hits) h.clear();
        find_repeats(hits, record.dna, bases, split, {from, to});
        for (std::size_t slot = 0; slot < scan_.sizes(); ++slot)
            if (resume[slot] >= 0 && resume[slot] < to)
                resume[slot] =
                    find_single_copies(hits[slot], record.dna, bases, scan_.size_at(slot),
                                       resume[slot], std::numeric_limits<std::size_t>::max(), to);
        const std::uint64_t table =
            loci_gap_ >= 0 ? loci_table_bytes(hits) : sorted_table_bytes(hits);
        e.hold(table);
        if (loci_gap_ >= 0) {
            widen_kept(record, scan_, hits, members, sorted);
            loci.add(members);
        } else {
            build_sorted(record, scan_, hits, m, sorted);
        }
        e.let_go(table);
        from = to;
    }
    if (loci_gap_ >= 0) loci.finish();
}

// A record's read lines, and its entry.
void pipeline::planner::begin(part_maker& m, const long_record& rec) {
    append_record_lines(m.current().log, rec.bases);
    record_entry entry;
    entry.view = rec.view();
    entry.index = rec.index;
    m.begin_record(entry);
}

// Every record of a group, with its read lines, its sorted outputs' lines
// and its passes, as one part.
void pipeline::planner::make_group(const record_group& group,
                                   const std::shared_ptr<const void>& keep, emitter& e) const {
    const small_records& records = *group.records;
    part_maker m(format_, part_maker::mode::grown, mark_passes_, emit_to(e));
    m.hand_on_past(GROUP_PART_BYTES);
    part& out = m.current();
    out.keep = keep;
    const std::size_t outputs = format_.formatters.size();
    // Each text starts with room for a quarter more than this thread's
    // last group made a record (at most GROUP_ROOM), so that it seldom
    // grows by copying.
    thread_local std::vector<std::size_t> last_per_record;  // [output], then the log
    if (last_per_record.size() == outputs + 1)
        for (std::size_t i = 0; i <= outputs; ++i)
            (i < outputs ? out.texts[i] : out.log)
                .reserve(std::min(GROUP_ROOM, records.size() * (last_per_record[i] * 5 / 4 + 1)));
    out.records.reserve(records.size());
    out.cuts.reserve(records.size());
    out.at.reserve(records.size() * (outputs + 2));
    plan_scanner scanner(scan_);
    std::vector<hit_list> hits;
    repeat_table table;
    sorted_scratch sorted;
    loci_scratch loci;
    for (std::size_t k = 0; k < records.size(); ++k) {
        check(e);
        // The next record's bases were written on another core: on their
        // way while this one is scanned.
        if (k + PREFETCH_AHEAD < records.size()) {
            const char* next = records.dna(k + PREFETCH_AHEAD);
            __builtin_prefetch(next);
            __builtin_prefetch(next + 64);
        }
        const record_view record = records.view(k);
        m.record_ahead();
        // The texts' next lines owned before they are written: their
        // memory was last read by the writer's core.
        if (out.log.size() + TEXT_AHEAD + 128 <= out.log.capacity()) {
            prefetch_for_write(out.log.data() + out.log.size() + TEXT_AHEAD);
            prefetch_for_write(out.log.data() + out.log.size() + TEXT_AHEAD + 64);
        }
        for (const std::string& t : out.texts)
            if (t.size() + TEXT_AHEAD + 64 <= t.capacity())
                prefetch_for_write(t.data() + t.size() + TEXT_AHEAD);
        append_record_lines(out.log, record.bases);
        record_entry entry;
        entry.view = record;
        entry.index = records.index(k);
        m.begin_record(entry);
        if (record.bases == 0 || scan_.sizes() == 0) continue;
        for (hit_list& h : hits) h.clear();
        scanner.scan(hits, record.dna, record.bases);
        // The sorted outputs' lines first, as their part is written first.
        if (sorted_ && sorted_lines(m, record, hits, sorted, loci)) m.end_pass();
        for (std::size_t slot = 0; slot < scan_.sizes(); ++slot) {
            if (hits[slot].empty()) continue;
            pass_builder builder(record, scan_.size_at(slot), m, table);
            builder.add(hits[slot]);
            builder.finish();
        }
    }
    last_per_record.resize(outputs + 1);
    for (std::size_t i = 0; i <= outputs; ++i)
        last_per_record[i] = (i < outputs ? out.texts[i] : out.log).size() /
                             std::max<std::size_t>(1, records.size());
    m.finish();
}

// A record up to a range long, in groups of unit sizes whose hits fit the
// hit budget: each group's passes are made before the next group is
// scanned. The sorted outputs take every size at once, all the hits of
// the record.
void pipeline::planner::make_whole(const std::shared_ptr<long_record>& rec, emitter& e) const {
    part_maker m = streamed(e, rec);
    begin(m, *rec);
    const char* dna = rec->record.bases.data();
    const std::int64_t bases = rec->bases;
    if (bases > 0 && scan_.sizes() > 0) {
        const record_view record = rec->view();
        std::vector<hit_list> hits;
        const bool one_group = group_end(bases, 0) == scan_.sizes();
        if (sorted_) {
            // Hits beyond the budget: the sorted outputs a window at a
            // time, and the passes their groups of sizes each.
            if (one_group) {
                find_repeats(hits, dna, bases, scan_, {0, bases});
                sort_into(m, e, record, hits);
            } else {
                sort_in_windows(m, e, record);
            }
            m.end_pass();
        }
        repeat_table batch;
        for (std::size_t first = 0; first < scan_.sizes();) {
            const std::size_t end = one_group ? scan_.sizes() : group_end(bases, first);
            if (!sorted_ || !one_group) {
                check(e);
                hits.clear();
                const scan_plan group{
                    scan_.size_at(first),
                    {scan_.min_copies.begin() + static_cast<std::ptrdiff_t>(first),
                     scan_.min_copies.begin() + static_cast<std::ptrdiff_t>(end)}};
                find_repeats(hits, dna, bases, group, {0, bases});
            }
            for (std::size_t slot = first; slot < end; ++slot) {
                check(e);
                hit_list& h = hits[slot - first];
                if (!h.empty()) {
                    pass_builder builder(record, scan_.size_at(slot), m, batch);
                    builder.add(h);
                    builder.finish();
                }
                hit_list().swap(h);
            }
            first = end;
        }
    }
    m.finish();
}

// A range of a long record: its hits, kept for the passes, and its part of
// the sorted outputs (the last range ends their pass). The range that is
// scanned last plans the passes.
void pipeline::planner::make_range(const std::shared_ptr<long_record>& rec, std::size_t range,
                                   emitter& e) const {
    const std::int64_t bases = rec->bases;
    const std::int64_t from = static_cast<std::int64_t>(range) * range_bases_;
    const std::int64_t to = std::min(bases, from + range_bases_);
    std::vector<hit_list>& lists = rec->ranges[range];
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
    find_repeats(lists, rec->record.bases.data(), bases, scan_, {from, to});
    if (whole) {
        last_counts.resize(lists.size());
        for (std::size_t slot = 0; slot < lists.size(); ++slot)
            last_counts[slot] = lists[slot].size();
    }
    // The lists stay until every pass has taken them: one grown by
    // doubling (a thread's first range, or one denser than its last) is
    // cut to its size, so that many threads' first ranges hold no more
    // than one thread's ranges do. One a little sparser than the last
    // range keeps its room: its copy would take new pages (sizes 1 to 100
    // on 630 Mbp, cut where a quarter was spare: 63,000 page faults, where
    // half: 30,000, at the same peak).
    for (hit_list& list : lists)
        if (list.capacity() - list.size() > list.size() / 2 + 64) list.shrink_to_fit();
    if (sorted_ && loci_gap_ >= 0) {
        // A locus may reach into the ranges after: loci are made once
        // every range is scanned (see make_loci).
        sorted_scratch scratch;
        std::vector<locus_member>& members = rec->members[range];
        widen_kept(rec->view(), scan_, lists, members, scratch);
        members.shrink_to_fit();
        std::int64_t reach = NO_REACH;
        for (const locus_member& m : members) reach = std::max(reach, reach_of(m, loci_gap_));
        rec->reach[range] = reach;
    } else if (sorted_) {
        part_maker m = streamed(e, rec);
        sort_into(m, e, rec->view(), lists);
        if (range + 1 == rec->ranges.size()) m.end_pass();
        m.finish();
    }
    if (rec->ranges_left.fetch_sub(1, std::memory_order_acq_rel) == 1) plan_passes(rec, e);
}

// The loci of a long record that begin in `range`: those of its members
// that join no locus of the ranges before, and those of the ranges after
// that join its last locus. The last range's task ends the sorted
// outputs' pass; the last task to end lets every range's members go.
void pipeline::planner::make_loci(const std::shared_ptr<long_record>& rec, std::size_t range,
                                  emitter& e) const {
    {
        std::int64_t reach = NO_REACH;
        for (std::size_t before = 0; before < range; ++before)
            reach = std::max(reach, rec->reach[before]);
        locus_table table;
        reach = join_loci(rec->members[range], loci_gap_, reach, table);
        for (std::size_t after = range + 1; !table.loci.empty() && after < rec->members.size();
             ++after) {
            const std::vector<locus_member>& next = rec->members[after];
            std::size_t joined = 0;
            while (joined < next.size() && join_last(table, next[joined], loci_gap_, reach))
                ++joined;
            if (joined < next.size()) break;
        }
        const std::uint64_t bytes =
            table.members.capacity() * sizeof(locus_member) + table.loci.capacity() * sizeof(locus);
        e.hold(bytes);
        part_maker m = streamed(e, rec);
        format_loci(rec->view(), table, table.loci, m);
        if (range + 1 == rec->members.size()) m.end_pass();
        m.finish();
        e.let_go(bytes);
    }
    if (rec->loci_left.fetch_sub(1, std::memory_order_acq_rel) == 1)
        std::vector<std::vector<locus_member>>().swap(rec->members);
}

// Once every range is scanned: a task per pass, or, for a pass of many
// hits, per piece of it, so that the threads share a dense pass too.
void pipeline::planner::plan_passes(const std::shared_ptr<long_record>& rec, emitter& e) const {
    const std::uint64_t r = rec->index;
    const std::size_t sizes = scan_.sizes();
    // Each range's loci, after the ranges' keys and before the passes'.
    if (sorted_ && loci_gap_ >= 0)
        for (std::size_t range = 0; range < rec->ranges.size(); ++range)
            e.submit({r, RANGES, rec->ranges.size() + range},
                     [this, rec, range](emitter& t) { make_loci(rec, range, t); });
    rec->range_starts.resize(sizes);
    rec->takers = std::make_unique<std::atomic<std::uint32_t>[]>(rec->ranges.size() * sizes);
    for (std::size_t slot = 0; slot < scan_.sizes(); ++slot) {
        std::vector<std::int64_t>& starts = rec->range_starts[slot];
        std::int64_t count = 0;
        for (const std::vector<hit_list>& lists : rec->ranges) {
            starts.push_back(count);
            count += static_cast<std::int64_t>(lists[slot].size());
        }
        starts.push_back(count);
        const auto pieces = static_cast<std::size_t>((count + PIECE_HITS - 1) / PIECE_HITS);
        if (pieces >= 2)
            for (std::size_t range = 0; range < rec->ranges.size(); ++range) {
                // The pieces whose ranks meet this range's.
                const std::int64_t lo = starts[range], hi = starts[range + 1];
                const auto takers =
                    hi > lo
                        ? static_cast<std::uint32_t>((hi - 1) / PIECE_HITS - lo / PIECE_HITS + 1)
                        : 0;
                rec->takers[range * sizes + slot].store(takers, std::memory_order_relaxed);
            }
        if (pieces < 2) {
            e.submit({r, PASSES + slot, 0},
                     [this, rec, slot](emitter& t) { make_pass(rec, slot, t); });
            continue;
        }
        for (std::size_t piece = 0; piece < pieces; ++piece)
            e.submit({r, PASSES + slot, piece},
                     [this, rec, slot, piece](emitter& t) { make_piece(rec, slot, piece, t); });
    }
}

// A pass over every range's hits, each range's let go once taken.
void pipeline::planner::make_pass(const std::shared_ptr<long_record>& rec, std::size_t slot,
                                  emitter& e) const {
    const record_view record = rec->view();
    part_maker m = streamed(e, rec);
    repeat_table batch;
    pass_builder builder(record, scan_.size_at(slot), m, batch);
    for (std::vector<hit_list>& lists : rec->ranges) {
        check(e);
        builder.add(lists[slot]);
        hit_list().swap(lists[slot]);
    }
    builder.finish();
    m.finish();
}

// The hits of ranks from `piece` * PIECE_HITS on, across the ranges. A
// range's hits go once the last piece that takes some of them is made.
void pipeline::planner::make_piece(const std::shared_ptr<long_record>& rec, std::size_t slot,
                                   std::size_t piece, emitter& e) const {
    const std::vector<std::int64_t>& starts = rec->range_starts[slot];
    const std::int64_t count = starts.back();
    const std::int64_t from = static_cast<std::int64_t>(piece) * PIECE_HITS;
    const std::int64_t to = std::min(count, from + PIECE_HITS);
    const auto first = static_cast<std::size_t>(
        std::upper_bound(starts.begin(), starts.end(), from) - starts.begin() - 1);
    std::size_t end = first;
    {
        const record_view record = rec->view();
        part_maker m = streamed(e, rec);
        repeat_table batch;
        pass_builder builder(record, scan_.size_at(slot), m, batch, from);
        std::size_t& range = end;
        for (; range < rec->ranges.size() && starts[range] < to; ++range) {
            const std::int64_t lo = std::max(from, starts[range]) - starts[range];
            const std::int64_t hi = std::min(to, starts[range + 1]) - starts[range];
            if (hi > lo)
                builder.add(
                    std::span<const repeat_hit>(rec->ranges[range][slot])
                        .subspan(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo)));
        }
        if (to == count)
            builder.end_pass_piece(count);
        else
            builder.end_piece();
        m.finish();
    }
    for (std::size_t range = first; range < end; ++range) {
        if (starts[range + 1] == starts[range]) continue;  // no hits, no takers
        if (rec->takers[range * scan_.sizes() + slot].fetch_sub(1, std::memory_order_acq_rel) == 1)
            hit_list().swap(rec->ranges[range][slot]);
    }
}

// The sorted outputs of a long record whose plan does not split, a window
// at a time.
void pipeline::planner::make_sorted_whole(const std::shared_ptr<long_record>& rec,
                                          emitter& e) const {
    part_maker m = streamed(e, rec);
    sort_in_windows(m, e, rec->view());
    m.end_pass();
    m.finish();
}

// One size of a plan that does not split, over the whole record, its hits
// a piece at a time into the pass: a size of one copy resumes its scan
// where the last piece ended, one of more copies is scanned a range at a
// time.
void pipeline::planner::make_stream_pass(const std::shared_ptr<long_record>& rec, std::size_t slot,
                                         emitter& e) const {
    const record_view record = rec->view();
    const std::int64_t bases = record.bases, size = scan_.size_at(slot);
    part_maker m = streamed(e, rec);
    repeat_table batch;
    pass_builder builder(record, size, m, batch);
    if (scan_.min_at(slot) == 1) {
        hit_list hits;
        for (std::int64_t at = 0; at < bases;) {
            check(e);
            hits.clear();
            at = find_single_copies(hits, record.dna, bases, size, at, hit_budget_);
            builder.add(hits);
        }
    } else {
        const scan_plan one = scan_.only(slot);
        std::vector<hit_list> hits;
        for (std::int64_t from = 0; from < bases; from += range_bases_) {
            check(e);
            hits.clear();
            find_repeats(hits, record.dna, bases, one,
                         {from, std::min(bases, from + range_bases_)});
            builder.add(hits[0]);
        }
    }
    builder.finish();
    m.finish();
}

pipeline::pipeline(const scan_plan& scan, const format_plan& format, fasta_reader& reader,
                   const pipeline_settings& settings)
    : planner_(std::make_unique<planner>(scan, format, reader, settings)) {}

pipeline::~pipeline() = default;

bool pipeline::next(part& out) { return planner_->next(out); }

void pipeline::cancel() { planner_->cancel(); }

void pipeline::recycle(part& written) { planner_->recycle(written); }

int pipeline::workers() const { return planner_->workers(); }

}  // namespace tandoscan
