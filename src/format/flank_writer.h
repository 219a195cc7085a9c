// The flank FASTA: one entry per kept repeat, holding the repeat with the
// sequence around it, up to FLANK_BASES - 1 bases before it and
// FLANK_BASES + 1 after it, clipped to the record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/formatter.h"

namespace tandoscan {

inline constexpr std::int64_t FLANK_BASES = 500;
inline constexpr std::int64_t FLANK_LINE = 60;

// Appends the entries of the kept repeats to `out`, noting each in
// `marks`; returns how many were written.
std::int64_t print_tnd_sql(const repeat_table& table, const char* dna, std::int64_t bases,
                           std::string_view label, std::string& out,
                           std::vector<entry_mark>& marks);
void append_sql_progress(std::string& log, std::int64_t written);

class flank_formatter final : public formatter {
public:
    explicit flank_formatter(record_label label) : label_(std::move(label)) {}
    std::int64_t append_batch(const repeat_table& batch, const record_view& record,
                              std::string& text, std::vector<entry_mark>& marks) const override {
        return print_tnd_sql(batch, record.dna, record.bases, label_.of(record), text, marks);
    }
    void append_progress(std::string& log, std::int64_t written) const override {
        append_sql_progress(log, written);
    }

private:
    record_label label_;
};

}  // namespace tandoscan
