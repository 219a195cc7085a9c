#include "work/pass.h"

#include <algorithm>

#include "scan/filter.h"

namespace tandoscan {

bool format_plan::any_sorted() const {
    for (const formatter* f : formatters)
        if (f->sorted()) return true;
    return false;
}

std::size_t part_repeats(const record_view& record) {
    return std::clamp<std::size_t>(PART_ID_BYTES / std::max<std::size_t>(1, record.id.size()), 1,
                                   PASS_BATCH);
}

namespace {

// Has every formatter of `plan` that takes passes (or, with `sorted`, every
// sorted one) append the lines of the kept repeats of `batch` to `part`.
void format_repeats(const repeat_table& batch, const record_view& record,
                    const format_plan& plan, pass_output& part, bool sorted) {
    part.texts.resize(plan.formatters.size());
    for (std::size_t i = 0; i < plan.formatters.size(); ++i)
        if (plan.formatters[i]->sorted() == sorted)
            plan.formatters[i]->append_batch(batch, record, part.texts[i], part.marks);
}

}  // namespace

std::int64_t process_repeats(repeat_table& batch, const record_view& record,
                             const format_plan& plan, pass_output& part) {
    const std::int64_t kept = filter_repeats(batch, record.dna);
    format_repeats(batch, record, plan, part, false);
    return kept;
}

namespace {

struct hit_counts {
    std::size_t all = 0, largest = 0;
};

hit_counts count_hits(const std::vector<hit_list>& hits) {
    hit_counts c;
    for (const hit_list& h : hits) {
        c.all += h.size();
        c.largest = std::max(c.largest, h.size());
    }
    return c;
}

}  // namespace

std::uint64_t sorted_table_bytes(const std::vector<hit_list>& hits) {
    const hit_counts c = count_hits(hits);
    return (c.all + c.largest + std::min(c.all, PASS_BATCH)) * sizeof(repeat_record);
}

namespace {

// The kept repeats of every size of `scan` among `hits` into `kept`
// (`one_size` is scratch), sorted by start, then end, then unit length.
// Each table takes the room it needs at once, as sorted_table_bytes counts
// it: grown by doubling, it might hold twice its repeats.
void sort_kept(const record_view& record, const scan_plan& scan, const std::vector<hit_list>& hits,
               repeat_table& kept, repeat_table& one_size) {
    const hit_counts counts = count_hits(hits);
    kept.clear();
    kept.reserve(counts.all);
    one_size.reserve(counts.largest);
    for (std::size_t slot = 0; slot < hits.size(); ++slot) {
        if (hits[slot].empty()) continue;
        const std::int64_t size = scan.size_at(slot);
        one_size.clear();
        for (const repeat_hit& h : hits[slot])
            one_size.push_back({h.start, size, h.times, h.start + size * h.times, 0});
        filter_repeats(one_size, record.dna);
        for (const repeat_record& r : one_size)
            if (r.id >= 0) kept.push_back(r);
    }
    std::sort(kept.begin(), kept.end(), [](const repeat_record& a, const repeat_record& b) {
        if (a.start != b.start) return a.start < b.start;
        if (a.stop != b.stop) return a.stop < b.stop;
        return a.length < b.length;
    });
}

}  // namespace

void build_sorted(const record_view& record, const scan_plan& scan,
                  const std::vector<hit_list>& hits, const format_plan& plan,
                  const std::function<void(pass_output&&)>& emit,
                  const std::function<void()>* before_part) {
    repeat_table kept, one_size;
    sort_kept(record, scan, hits, kept, one_size);
    if (kept.empty()) return;
    // A part per batch, so that a dense range streams out as it is made.
    repeat_table batch;
    const std::size_t per_part = part_repeats(record);
    for (std::size_t from = 0; from < kept.size(); from += per_part) {
        if (before_part != nullptr) (*before_part)();
        batch.assign(kept.begin() + static_cast<std::ptrdiff_t>(from),
                     kept.begin() + static_cast<std::ptrdiff_t>(std::min(kept.size(), from + per_part)));
        pass_output part;
        format_repeats(batch, record, plan, part, true);
        emit(std::move(part));
    }
}

bool append_sorted(const record_view& record, const scan_plan& scan,
                   const std::vector<hit_list>& hits, const format_plan& plan, pass_output& text,
                   sorted_scratch& scratch) {
    sort_kept(record, scan, hits, scratch.kept, scratch.one_size);
    if (scratch.kept.empty()) return false;
    text.texts.resize(plan.formatters.size());
    for (std::size_t i = 0; i < plan.formatters.size(); ++i) {
        const formatter& f = *plan.formatters[i];
        if (!f.sorted()) continue;
        std::string& out = text.texts[i];
        const std::size_t before = out.size();
        const std::string_view separator = f.separator();
        if (before > 0) out += separator;
        const std::size_t lines = out.size();
        f.append_batch(scratch.kept, record, out, text.marks);
        if (out.size() == lines) out.resize(before);
    }
    return true;
}

void append_pass_log(std::string& log, const format_plan& plan, std::int64_t count,
                     std::int64_t kept) {
    append_filter_progress(log, count, kept);
    for (const formatter* f : plan.formatters) f->append_progress(log, kept);
}

pass_builder::pass_builder(const record_view& record, std::int64_t size,
                           const format_plan& plan,
                           const std::function<void(pass_output&&)>& emit,
                           const std::function<void()>* before_part, std::int64_t ranks_before)
    : record_(record), size_(size), plan_(plan), emit_(&emit), before_part_(before_part),
      batch_(own_batch_), part_(own_), count_(ranks_before) {}

pass_builder::pass_builder(const record_view& record, std::int64_t size,
                           const format_plan& plan, pass_output& text, repeat_table& scratch)
    : record_(record), size_(size), plan_(plan), emit_(nullptr), before_part_(nullptr),
      batch_(scratch), part_(text) {}

void pass_builder::hand_on() {
    if (emit_ == nullptr) return;
    (*emit_)(std::move(part_));
    part_ = pass_output();
}

void pass_builder::add(std::span<const repeat_hit> hits) {
    if (hits.empty()) return;
    // A small pass takes no more room than its hits.
    if (batch_.capacity() < PASS_BATCH)
        batch_.reserve(std::min(PASS_BATCH, batch_.size() + hits.size()));
    for (const repeat_hit& h : hits) {
        batch_.push_back({h.start, size_, h.times, h.start + size_ * h.times, ++count_});
        if (batch_.size() == PASS_BATCH) flush();
    }
}

void pass_builder::finish() {
    if (count_ == 0) return;
    // The last batch and the progress lines make one part.
    format_batch();
    part_.texts.resize(plan_.formatters.size());
    append_pass_log(part_.log, plan_, count_, kept_);
    hand_on();
}

void pass_builder::end_piece() {
    format_batch();
    part_.texts.resize(plan_.formatters.size());
    hand_on();
}

void pass_builder::flush() {
    if (batch_.empty()) return;
    format_batch();
    hand_on();
}

// The batch's repeats filtered and formatted into the part; for a long ID
// in several parts, all but the last handed on here.
void pass_builder::format_batch() {
    if (batch_.empty()) return;
    const std::size_t per_part = part_repeats(record_);
    if (batch_.size() <= per_part) {
        if (before_part_ != nullptr) (*before_part_)();
        kept_ += process_repeats(batch_, record_, plan_, part_);
        batch_.clear();
        return;
    }
    kept_ += filter_repeats(batch_, record_.dna);
    repeat_table piece;
    for (std::size_t from = 0; from < batch_.size(); from += per_part) {
        if (from > 0) hand_on();
        if (before_part_ != nullptr) (*before_part_)();
        piece.assign(batch_.begin() + static_cast<std::ptrdiff_t>(from),
                     batch_.begin() +
                         static_cast<std::ptrdiff_t>(std::min(batch_.size(), from + per_part)));
        format_repeats(piece, record_, plan_, part_, false);
    }
    batch_.clear();
}

void build_pass(const record_view& record, std::int64_t size,
                const std::vector<const hit_list*>& lists, const format_plan& plan,
                const std::function<void(pass_output&&)>& emit) {
    if (std::all_of(lists.begin(), lists.end(), [](const hit_list* l) { return l->empty(); }))
        return;
    pass_builder builder(record, size, plan, emit);
    for (const hit_list* list : lists) builder.add(*list);
    builder.finish();
}

}  // namespace tandoscan
