#include "work/pass.h"

#include <algorithm>

#include "work/progress.h"

namespace tandoscan {

std::size_t part_repeats(const record_view& record) {
    return std::clamp<std::size_t>(PART_ID_BYTES / std::max<std::size_t>(1, record.id.size()), 1,
                                   PASS_BATCH);
}

namespace {

std::int64_t kept_in(const repeat_table& batch) {
    std::int64_t kept = 0;
    for (const repeat_record& r : batch) kept += r.id > 0;
    return kept;
}

}  // namespace

namespace {

struct hit_counts {
    std::size_t all = 0;
};

hit_counts count_hits(const std::vector<hit_list>& hits) {
    hit_counts c;
    for (const hit_list& h : hits) c.all += h.size();
    return c;
}

}  // namespace

std::uint64_t sorted_table_bytes(const std::vector<hit_list>& hits) {
    const hit_counts c = count_hits(hits);
    return (c.all + std::min(c.all, PASS_BATCH)) * sizeof(repeat_record);
}

namespace {

// Where the merge stands in one size's hits: the next hit's repeat (its id
// -1 when dropped), and the hits after it.
struct merge_cursor {
    repeat_record next;
    const repeat_hit* rest;
    const repeat_hit* end;
};

// The order of the sorted outputs: by start, then end, then unit length
// (no two repeats share all three: one size's hits start apart).
bool sorts_before(const repeat_record& a, const repeat_record& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.stop != b.stop) return a.stop < b.stop;
    return a.length < b.length;
}

repeat_record record_of(const repeat_hit& h, std::int64_t size) {
    const std::int64_t copies = h.copies();
    return {h.start, size, copies, h.start + size * copies, h.dropped() ? -1 : 0};
}

// The cursor at the top of the heap, its next repeat taken, moved down to
// its place (the top before every other).
void sift_down(std::vector<merge_cursor>& heap) {
    for (std::size_t at = 0;;) {
        std::size_t child = 2 * at + 1;
        if (child >= heap.size()) return;
        if (child + 1 < heap.size() && sorts_before(heap[child + 1].next, heap[child].next))
            ++child;
        if (!sorts_before(heap[child].next, heap[at].next)) return;
        std::swap(heap[at], heap[child]);
        at = child;
    }
}

// The kept repeats of every size of `scan` among `hits` into `kept`,
// sorted by start, then end, then unit length: each size's hits rise by
// start, so the sizes' lists are merged. `kept` takes the room it needs at
// once, as sorted_table_bytes counts it.
void sort_kept(const scan_plan& scan, const std::vector<hit_list>& hits, repeat_table& kept) {
    kept.clear();
    kept.reserve(count_hits(hits).all);
    std::vector<merge_cursor> heap;
    heap.reserve(hits.size());
    for (std::size_t slot = 0; slot < hits.size(); ++slot) {
        if (hits[slot].empty()) continue;
        const repeat_hit* first = hits[slot].data();
        heap.push_back(
            {record_of(*first, scan.size_at(slot)), first + 1, first + hits[slot].size()});
    }
    std::make_heap(heap.begin(), heap.end(), [](const merge_cursor& a, const merge_cursor& b) {
        return sorts_before(b.next, a.next);
    });
    while (!heap.empty()) {
        // The top's repeats are taken while they come before the least of
        // the others (one size's hits mostly outnumber the others').
        merge_cursor& top = heap.front();
        const repeat_record* others = nullptr;
        if (heap.size() > 1)
            others = heap.size() > 2 && sorts_before(heap[2].next, heap[1].next) ? &heap[2].next
                                                                                 : &heap[1].next;
        bool done = false;
        do {
            if (top.next.id == 0) kept.push_back(top.next);
            done = top.rest == top.end;
            if (!done) top.next = record_of(*top.rest++, top.next.length);
        } while (!done && (others == nullptr || sorts_before(top.next, *others)));
        if (done) {
            top = heap.back();
            heap.pop_back();
        }
        sift_down(heap);
    }
}

}  // namespace

bool build_sorted(const record_view& record, const scan_plan& scan,
                  const std::vector<hit_list>& hits, part_maker& out, sorted_scratch& scratch) {
    repeat_table& kept = scratch.kept;
    sort_kept(scan, hits, kept);
    if (kept.empty()) return false;
    // A part per batch, so that a dense range streams out as it is made.
    const std::size_t per_part = part_repeats(record);
    for (std::size_t from = 0; from < kept.size(); from += per_part) {
        out.make_room();
        scratch.batch.assign(
            kept.begin() + static_cast<std::ptrdiff_t>(from),
            kept.begin() + static_cast<std::ptrdiff_t>(std::min(kept.size(), from + per_part)));
        out.format(scratch.batch, record, true);
        out.end_part();
    }
    return true;
}

void widen_kept(const record_view& record, const scan_plan& scan, const std::vector<hit_list>& hits,
                std::vector<locus_member>& members, sorted_scratch& scratch) {
    sort_kept(scan, hits, scratch.kept);
    members.clear();
    members.reserve(scratch.kept.size());
    for (const repeat_record& r : scratch.kept)
        members.push_back(widen(r, record.dna, record.bases));
}

bool format_loci(const record_view& record, const locus_table& table, std::span<const locus> loci,
                 part_maker& out) {
    if (loci.empty()) return false;
    const std::size_t per_part = part_repeats(record);
    for (std::size_t from = 0; from < loci.size();) {
        std::size_t to = from, members = 0;
        while (to < loci.size() && (to == from || members + loci[to].count <= per_part))
            members += loci[to++].count;
        out.make_room();
        out.format_loci(table, loci.subspan(from, to - from), record);
        out.end_part();
        from = to;
    }
    return true;
}

bool build_loci(const record_view& record, const scan_plan& scan, const std::vector<hit_list>& hits,
                std::int64_t gap, part_maker& out, loci_scratch& scratch) {
    widen_kept(record, scan, hits, scratch.members, scratch.sorted);
    scratch.table.clear();
    join_loci(scratch.members, gap, NO_REACH, scratch.table);
    return format_loci(record, scratch.table, scratch.table.loci, out);
}

std::uint64_t loci_table_bytes(const std::vector<hit_list>& hits) {
    const hit_counts c = count_hits(hits);
    return sorted_table_bytes(hits) + c.all * (2 * sizeof(locus_member) + sizeof(locus));
}

void window_loci::close_open() {
    if (open_.loci.empty()) return;
    const locus& l = open_.loci.back();
    done_.loci.push_back({l.from, l.to, done_.members.size(), l.count});
    done_.members.insert(done_.members.end(), open_.members.begin(), open_.members.end());
    open_.clear();
}

bool window_loci::add(std::span<const locus_member> members) {
    for (const locus_member& m : members) {
        if (!open_.loci.empty() && join_last(open_, m, gap_, reach_)) continue;
        close_open();
        open_.loci.push_back({m.from, m.to, 0, 1});
        open_.members.push_back(m);
        reach_ = reach_of(m, gap_);
    }
    const bool made = format_loci(record_, done_, done_.loci, out_);
    done_.clear();
    return made;
}

bool window_loci::finish() {
    close_open();
    return add({});
}

pass_builder::pass_builder(const record_view& record, std::int64_t size, part_maker& out,
                           repeat_table& scratch, std::int64_t ranks_before)
    : record_(record), size_(size), out_(out), batch_(scratch), count_(ranks_before) {}

void pass_builder::add(std::span<const repeat_hit> hits) {
    if (hits.empty()) return;
    // A small pass takes no more room than its hits.
    if (batch_.capacity() < PASS_BATCH)
        batch_.reserve(std::min(PASS_BATCH, batch_.size() + hits.size()));
    for (const repeat_hit& h : hits) {
        const std::int64_t rank = ++count_, copies = h.copies();
        batch_.push_back(
            {h.start, size_, copies, h.start + size_ * copies, h.dropped() ? -1 : rank});
        if (batch_.size() == PASS_BATCH) flush();
    }
}

void pass_builder::finish() {
    if (count_ == 0) return;
    // The last batch and the progress lines make one part.
    format_batch();
    append_pass_log(out_.current().log, out_.plan(), count_, kept_);
    out_.end_pass();
}

void pass_builder::end_piece() {
    format_batch();
    out_.end_part();
}

void pass_builder::end_pass_piece(std::int64_t count) {
    format_batch();
    out_.end_pass(count);
}

void pass_builder::flush() {
    if (batch_.empty()) return;
    format_batch();
    out_.end_part();
}

// The batch's repeats formatted into the part; for a long ID in several
// parts, all but the last ended here.
void pass_builder::format_batch() {
    if (batch_.empty()) return;
    const std::size_t per_part = part_repeats(record_);
    const std::int64_t kept = kept_in(batch_);
    if (batch_.size() <= per_part) {
        out_.make_room();
        out_.format(batch_, record_, false);
    } else {
        repeat_table piece;
        for (std::size_t from = 0; from < batch_.size(); from += per_part) {
            if (from > 0) out_.end_part();
            out_.make_room();
            piece.assign(batch_.begin() + static_cast<std::ptrdiff_t>(from),
                         batch_.begin() +
                             static_cast<std::ptrdiff_t>(std::min(batch_.size(), from + per_part)));
            out_.format(piece, record_, false);
        }
    }
    // (A long ID's batch: counted with its last part.)
    out_.current().kept += kept;
    kept_ += kept;
    batch_.clear();
}

}  // namespace tandoscan
