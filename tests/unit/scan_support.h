// Test helpers around the scanner and the repeat table: plans of one
// minimum, one unit size's repeats as records, the unit text and the
// repeat key as strings, and the filter's test of one unit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "input/sequence.h"
#include "scan/filter.h"
#include "scan/repeat_table.h"
#include "scan/scanner.h"
#include "sequence_support.h"

namespace tandoscan::testing_support {

// Every size from `lo` to `hi` (none when lo > hi) with one minimum.
inline scan_plan uniform_plan(std::int64_t lo, std::int64_t hi, std::int64_t min) {
    scan_plan plan{lo, {}};
    if (lo <= hi) plan.min_copies.assign(static_cast<std::size_t>(hi - lo + 1), min);
    return plan;
}

// Appends the repeats of one unit size with at least `min` copies over the
// whole record, numbered from the table's current size, as the plain
// reference scan does.
inline void scan_one(repeat_table& table, const char* dna, std::int64_t bases, std::int64_t size,
                     std::int64_t min) {
    std::vector<hit_list> hits;
    find_repeats(hits, dna, bases, uniform_plan(size, size, min), {0, bases});
    for (const repeat_hit& h : hits[0])
        table.push_back({h.start, size, h.copies(), h.start + size * h.copies(),
                         static_cast<std::int64_t>(table.size())});
}

// The unit text of `r`, appended.
inline void append_unit_text(std::string& out, const char* dna, const repeat_record& r) {
    text_cursor c(out, static_cast<std::size_t>(r.length));
    c.pos = write_unit_text(c.pos, dna, r);
}

// The repeat key of `r`, appended.
inline void append_repeat_key(std::string& out, std::string_view label, std::int64_t start_value,
                              const char* dna, const repeat_record& r) {
    text_cursor c(out, repeat_key_chars(label));
    c.pos = write_repeat_key(c.pos, label, start_value, dna, r);
}

// The filter over a table of repeats of one unit size whose ids hold
// their ranks, as the scan's marks would have it: sets id -1 on every
// repeat to drop and returns how many are kept.
inline std::int64_t filter_repeats(repeat_table& table, const char* dna) {
    if (table.empty()) return 0;
    const unit_filter filter(table.front().length);
    std::int64_t kept = 0;
    for (repeat_record& r : table) {
        if (filter.keeps(dna, r.start))
            ++kept;
        else
            r.id = -1;
    }
    return kept;
}

// Whether the filter drops the `length` bases at `unit`, a unit without an
// n, as a shorter piece repeated: the unit as a record of its own, one
// repeat of one copy, through the filter the passes run.
inline bool is_periodic(const char* unit, std::int64_t length) {
    sequence_buffer seq;
    assign_bases(seq, std::string_view(unit, static_cast<std::size_t>(length)));
    repeat_table table = {{1, length, 1, 1 + length, 0}};
    filter_repeats(table, seq.data());
    return table[0].id < 0;
}

}  // namespace tandoscan::testing_support
