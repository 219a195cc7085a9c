/*
 * Turns the hits of a record into filtered, formatted text parts and hands them to `emit`.
 * build_pass() handles one unit size: it numbers the hits and feeds them to pass_builder, which
 * runs process_repeats() on each batch and ends with a part of progress lines. build_sorted()
 * serves the formatters whose sorted() is true: it filters each size of the record, merges them
 * and emits a single part. Both index texts by formatter, so that slot i is formatter i's.
 */
#include "pass.h"

#include <algorithm>

#include "filter.h"

namespace tandoscan {

bool format_plan::any_sorted() const {
    for (const formatter* f : formatters)
        if (f->sorted()) return true;
    return false;
}

std::int64_t process_repeats(repeat_table& batch, const record_view& record,
                             const format_plan& plan, pass_output& part) {
    // The filter runs before any formatter, since they read the table as it leaves it.
    const std::int64_t kept = filter_repeats(batch, record.dna);
    part.texts.resize(plan.formatters.size());
    for (std::size_t i = 0; i < plan.formatters.size(); ++i)
        if (!plan.formatters[i]->sorted())
            plan.formatters[i]->append_batch(batch, record, part.texts[i], part.marks);
    return kept;
}

void build_sorted(const record_view& record, const scan_plan& scan,
                  const std::vector<hit_list>& hits, const format_plan& plan,
                  const std::function<void(pass_output&&)>& emit) {
    repeat_table kept, one_size;
    for (std::size_t slot = 0; slot < hits.size(); ++slot) {
        if (hits[slot].empty()) continue;
        const std::int64_t size = scan.size_at(slot);
        one_size.clear();
        // Each size is filtered on its own, before the sizes are mixed. A hit at 10 with size 3
        // and 4 times gets stop 10 + 12 = 22.
        for (const repeat_hit& h : hits[slot])
            one_size.push_back({h.start, size, h.times, h.start + size * h.times, 0});
        filter_repeats(one_size, record.dna);
        for (const repeat_record& r : one_size)
            if (r.id >= 0) kept.push_back(r);
    }
    if (kept.empty()) return;
    // Length settles equal spans, such as 2 x 6 and 3 x 4 from one start, whose order std::sort
    // would otherwise leave open.
    std::sort(kept.begin(), kept.end(), [](const repeat_record& a, const repeat_record& b) {
        if (a.start != b.start) return a.start < b.start;
        if (a.stop != b.stop) return a.stop < b.stop;
        return a.length < b.length;
    });
    pass_output part;
    part.texts.resize(plan.formatters.size());
    for (std::size_t i = 0; i < plan.formatters.size(); ++i)
        if (plan.formatters[i]->sorted())
            plan.formatters[i]->append_batch(kept, record, part.texts[i], part.marks);
    emit(std::move(part));
}

namespace {

class pass_builder {
public:
    pass_builder(const record_view& record, const format_plan& plan,
                 const std::function<void(pass_output&&)>& emit, std::int64_t count)
        : record_(record), plan_(plan), emit_(emit) {
        batch_.reserve(std::min(PASS_BATCH, static_cast<std::size_t>(count)));
    }

    void add(const repeat_record& r) {
        batch_.push_back(r);
        if (batch_.size() == PASS_BATCH) flush();
    }

    // With PASS_BATCH at 8192, 20000 hits go out as batches of 8192, 8192 and 3616, then this part
    // with the log.
    void finish(std::int64_t count) {
        flush();
        part_.texts.resize(plan_.formatters.size());
        append_filter_progress(part_.log, count, kept_);
        for (const formatter* f : plan_.formatters) f->append_progress(part_.log, kept_);
        emit_(std::move(part_));
    }

private:
    void flush() {
        if (batch_.empty()) return;
        kept_ += process_repeats(batch_, record_, plan_, part_);
        batch_.clear();
        emit_(std::move(part_));
        // The members of a moved-from part are unspecified, so the next batch starts from a new
        // one.
        part_ = pass_output();
    }

    const record_view& record_;
    const format_plan& plan_;
    const std::function<void(pass_output&&)>& emit_;
    repeat_table batch_;
    pass_output part_;
    std::int64_t kept_ = 0;
};

}  // namespace

void build_pass(const record_view& record, std::int64_t size,
                const std::vector<const hit_list*>& lists, const format_plan& plan,
                const std::function<void(pass_output&&)>& emit) {
    std::int64_t count = 0;
    for (const hit_list* list : lists) count += static_cast<std::int64_t>(list->size());
    if (count == 0) return;
    pass_builder builder(record, plan, emit, count);
    // Ranks start at 1 and run on across the lists, so the order of the lists decides them.
    std::int64_t rank = 0;
    for (const hit_list* list : lists)
        for (const repeat_hit& h : *list)
            builder.add({h.start, size, h.times, h.start + size * h.times, ++rank});
    builder.finish(count);
}

}  // namespace tandoscan
