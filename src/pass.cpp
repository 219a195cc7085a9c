#include "pass.h"

#include <algorithm>

#include "bed_writer.h"
#include "feature_writer.h"
#include "filter_report.h"
#include "sql_writer.h"

namespace tandoscan {

namespace {

class pass_builder {
public:
    pass_builder(const sequence_record& record, const run_options& options,
                 const std::function<void(pass_output&&)>& emit, std::int64_t count)
        : record_(record), o_(options), emit_(emit) {
        batch_.reserve(std::min(PASS_BATCH, static_cast<std::size_t>(count)));
    }

    void add(const repeat_record& r) {
        batch_.push_back(r);
        if (batch_.size() == PASS_BATCH) flush();
    }

    void finish(std::int64_t count) {
        flush();
        append_filter_progress(part_.log, count, kept_);
        if (o_.sql_on) append_sql_progress(part_.log, kept_);
        if (o_.morv_on) append_morv_progress(part_.log, kept_);
        if (o_.ucsc_on) append_ucsc_progress(part_.log, kept_);
        emit_(std::move(part_));
    }

private:
    void flush() {
        if (batch_.empty()) return;
        const char* dna = record_.bases.data();
        kept_ += filter_repeats(batch_, dna);
        append_report_lines(part_.report, batch_, dna, record_.name);
        if (o_.sql_on) append_sql_entries(batch_, dna, record_.bases.size(), o_.chrom_label, part_);
        if (o_.morv_on) append_feature_lines(batch_, dna, o_.mchrom_label, part_);
        if (o_.ucsc_on) append_bed_lines(batch_, dna, o_.uchrom_label, o_.offset, part_);
        batch_.clear();
        emit_(std::move(part_));
        part_ = pass_output();
    }

    const sequence_record& record_;
    const run_options& o_;
    const std::function<void(pass_output&&)>& emit_;
    repeat_table batch_;
    pass_output part_;
    std::int64_t kept_ = 0;
};

}  // namespace

void build_pass(const sequence_record& record, std::int64_t size,
                const std::vector<const hit_list*>& lists, const run_options& options,
                const std::function<void(pass_output&&)>& emit) {
    std::int64_t count = 0;
    for (const hit_list* list : lists) count += static_cast<std::int64_t>(list->size());
    if (count == 0) return;
    pass_builder builder(record, options, emit, count);
    std::int64_t rank = 0;
    for (const hit_list* list : lists)
        for (const repeat_hit& h : *list)
            builder.add({h.start, size, h.times, h.start + size * h.times, ++rank});
    builder.finish(count);
}

}  // namespace tandoscan
