// The BED track for genome browsers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "format/formatter.h"
#include "format/sink.h"

namespace tandoscan {

// The browser and track lines written at the top of the file with -header.
void append_ucsc_header(std::string& out, std::string_view label, std::int64_t offset);
// The track line alone: the head of a file whose records are named by
// their IDs when no record has bases (no sequence to place the browser at).
void append_ucsc_track_line(std::string& out);

// Appends one BED line per kept repeat to `out`, shifted by `offset`;
// returns how many were written.
std::int64_t print_ucsc_file(const repeat_table& table, const char* dna, std::string_view label,
                             std::int64_t offset, std::string& out);
void append_ucsc_progress(std::string& log, std::int64_t written);

class bed_formatter final : public formatter {
public:
    bed_formatter(record_label label, std::int64_t offset, bool header)
        : label_(std::move(label)), offset_(offset), header_(header) {}
    // Records named by their IDs: the head waits for the first record
    // (bed_head_sink).
    void append_head(std::string& out) const override {
        if (header_ && !label_.by_id) append_ucsc_header(out, label_.fixed, offset_);
    }
    std::int64_t append_batch(const repeat_table& batch, const record_view& record,
                              std::string& text, std::vector<entry_mark>&) const override {
        return print_ucsc_file(batch, record.dna, label_.of(record), offset_, text);
    }
    void append_progress(std::string& log, std::int64_t written) const override {
        append_ucsc_progress(log, written);
    }

private:
    record_label label_;
    std::int64_t offset_;
    bool header_;
};

// The head of a BED file with -header whose records are named by their
// IDs: the browser opens at the first record with bases, or, without one,
// the track line alone (no sequence to place the browser at).
class bed_head_sink final : public text_sink {
public:
    explicit bed_head_sink(std::int64_t offset) : offset_(offset) {}
    bool head_waits_for_record() const override { return true; }
    void append_first_head(std::string& out, const record_view* first) const override {
        if (first == nullptr) return append_ucsc_track_line(out);
        append_ucsc_header(out, first->id, offset_);
    }

private:
    std::int64_t offset_;
};

}  // namespace tandoscan
