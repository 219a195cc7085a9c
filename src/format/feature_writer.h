// The tab-separated feature file for the MORV feature database.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "format/formatter.h"

namespace tandoscan {

// Appends one nine-column line per kept repeat to `out`; returns how many
// were written. Positions are never shifted.
std::int64_t print_morv_file(const repeat_table& table, const char* dna, std::string_view label,
                             std::string& out);
void append_morv_progress(std::string& log, std::int64_t written);

class feature_formatter final : public formatter {
public:
    explicit feature_formatter(record_label label) : label_(std::move(label)) {}
    std::int64_t append_batch(const repeat_table& batch, const record_view& record,
                              std::string& text, std::vector<entry_mark>&) const override {
        return print_morv_file(batch, record.dna, label_.of(record), text);
    }
    void append_progress(std::string& log, std::int64_t written) const override {
        append_morv_progress(log, written);
    }

private:
    record_label label_;
};

}  // namespace tandoscan
