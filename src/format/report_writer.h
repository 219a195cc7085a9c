// The report on standard output: one line per kept repeat.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "format/formatter.h"

namespace tandoscan {

// Appends one report line per kept repeat of `table` (id above 0), each
// headed by the record's `name`; returns how many.
std::int64_t append_report_lines(std::string& out, const repeat_table& table, const char* dna,
                                 std::string_view name);

class report_formatter final : public formatter {
public:
    std::int64_t append_batch(const repeat_table& batch, const record_view& record,
                              std::string& text, std::vector<entry_mark>&) const override {
        return append_report_lines(text, batch, record.dna, record.name);
    }
};

}  // namespace tandoscan
