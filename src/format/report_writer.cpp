#include "format/report_writer.h"

#include <algorithm>
#include <string_view>

#include "input/fasta_reader.h"
#include "base/text.h"

namespace tandoscan {

namespace {
// A line: '>', the name, HEAD, the unit, LENGTH, the length, TIMES, the
// copies, START, the start, STOP, the stop, ID, the id, END.
constexpr std::string_view HEAD = " Repeat: PATTERN ", LENGTH = " LENGTH ", TIMES = " TIMES ",
                           START = " START ", STOP = " STOP ", ID = " ID ", END = " \n";
// The text after the copies, less its numbers.
constexpr std::size_t TAIL_TEXT = START.size() + STOP.size() + ID.size() + END.size();
}  // namespace

std::int64_t append_report_lines(std::string& out, const repeat_table& table, const char* dna,
                                 std::string_view name) {
    // Room for the kept lines only, each with as many digits in a field as
    // the field's largest number takes: a line is the pass's fixed text,
    // its unit and its numbers.
    std::size_t kept = 0;
    std::int64_t times = 0, stop = 0, id = 0;
    for (const repeat_record& r : table) {
        if (r.id <= 0) continue;
        ++kept;
        times = std::max(times, r.times);
        stop = std::max(stop, r.stop);
        id = std::max(id, r.id);
    }
    if (kept == 0) return 0;
    const std::int64_t length = table.front().length;
    const std::size_t numbers =
        TAIL_TEXT + decimal_digits(times) + 2 * decimal_digits(stop) + decimal_digits(id);
    // A pass of a few lines (a short record's) is written straight: making
    // the shared texts first would cost more than they save.
    constexpr std::size_t FEW_LINES = 4;
    if (kept <= FEW_LINES) {
        const std::size_t line_chars = 1 + name.size() + HEAD.size() +
                                       static_cast<std::size_t>(length) + LENGTH.size() +
                                       decimal_digits(length) + TIMES.size() + numbers;
        text_cursor c(out, kept * line_chars + SPILL_CHARS);
        char* p = c.pos;
        for (const repeat_record& rec : table) {
            if (rec.id <= 0) continue;
            *p++ = '>';
            p = put(p, name);
            p = put(p, HEAD);
            p = put_unit_spilling(p, dna, rec);
            p = put(p, LENGTH);
            p = put_int(p, length);
            p = put(p, TIMES);
            p = put_int_spilling(p, rec.times);
            p = put(p, START);
            p = put_int_spilling(p, rec.start);
            p = put(p, STOP);
            p = put_int_spilling(p, rec.stop);
            p = put(p, ID);
            p = put_int_spilling(p, rec.id);
            p = put(p, END);
        }
        c.pos = p;
        return static_cast<std::int64_t>(kept);
    }
    // What every line of the pass shares: the text before its unit, and
    // from the unit's end to the copies. Lines are written a word or a
    // block at a time, into room that ends SPILL_CHARS past the last.
    std::string line_head = ">";
    line_head += name;
    line_head += HEAD;
    const spill_text head(std::move(line_head));
    std::string middle(LENGTH);
    append_int(middle, length);
    middle += TIMES;
    const spill_text between(std::move(middle));
    const std::size_t line_chars =
        head.view().size() + static_cast<std::size_t>(length) + between.view().size() + numbers;
    // The room is taken a stretch of lines at a time, each zeroed (as a
    // string grows) and written over while it is in the cache; the whole
    // is reserved at once.
    constexpr std::size_t STRETCH_LINES = 512;
    out.reserve(out.size() + kept * line_chars + SPILL_CHARS);
    auto r = table.begin();
    for (std::size_t left = kept; left > 0;) {
        const std::size_t lines = std::min(left, STRETCH_LINES);
        left -= lines;
        text_cursor c(out, lines * line_chars + SPILL_CHARS);
        char* p = c.pos;
        for (std::size_t written = 0; written < lines; ++r) {
            prefetch_unit(table, static_cast<std::size_t>(r - table.begin()), dna);
            if (r->id <= 0) continue;
            ++written;
            p = put_spilling(p, head.view());
            p = put_unit_spilling(p, dna, *r);
            p = put_spilling(p, between.view());
            p = put_int_spilling(p, r->times);
            p = put(p, START);
            p = put_int_spilling(p, r->start);
            p = put(p, STOP);
            p = put_int_spilling(p, r->stop);
            p = put(p, ID);
            p = put_int_spilling(p, r->id);
            p = put(p, END);
        }
        c.pos = p;
    }
    return static_cast<std::int64_t>(kept);
}

}  // namespace tandoscan
