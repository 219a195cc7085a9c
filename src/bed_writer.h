// The BED track for genome browsers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formatter.h"

namespace tandoscan {

// The browser and track lines written at the top of the file with -header.
void append_ucsc_header(std::string& out, std::string_view label, std::int64_t offset);

// Appends one BED line per kept repeat to `out`, shifted by `offset`;
// returns how many were written.
std::int64_t print_ucsc_file(const repeat_table& table, const char* dna, std::string_view label,
                             std::int64_t offset, std::string& out);
void append_ucsc_progress(std::string& log, std::int64_t written);

class bed_formatter final : public formatter {
public:
    bed_formatter(std::string label, std::int64_t offset, bool header)
        : label_(std::move(label)), offset_(offset), header_(header) {}
    void append_head(std::string& out) const override {
        if (header_) append_ucsc_header(out, label_, offset_);
    }
    std::int64_t append_batch(const repeat_table& batch, const record_view& record,
                              std::string& text, std::vector<entry_mark>&) const override {
        return print_ucsc_file(batch, record.dna, label_, offset_, text);
    }
    void append_progress(std::string& log, std::int64_t written) const override {
        append_ucsc_progress(log, written);
    }

private:
    std::string label_;
    std::int64_t offset_;
    bool header_;
};

}  // namespace tandoscan
