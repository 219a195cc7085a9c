#include "report_writer.h"

#include <algorithm>

#include "text.h"

namespace tandoscan {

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
    // What every line of the pass shares: the text before its unit, and
    // from the unit's end to the copies.
    const std::int64_t length = table.front().length;
    char middle[INT_CHARS + 16];
    char* m = put(middle, " LENGTH ");
    m = put_int(m, length);
    m = put(m, " TIMES ");
    const std::string_view between(middle, static_cast<std::size_t>(m - middle));
    const std::size_t line_chars = 1 + name.size() + 17 + static_cast<std::size_t>(length) +
                                   between.size() + 19 + decimal_digits(times) +
                                   2 * decimal_digits(stop) + decimal_digits(id);
    text_cursor c(out, kept * line_chars);
    char* p = c.pos;
    for (const repeat_record& r : table) {
        if (r.id <= 0) continue;
        *p++ = '>';
        p = put(p, name);
        p = put(p, " Repeat: PATTERN ");
        p = write_unit_text(p, dna, r);
        p = put(p, between);
        p = put_int(p, r.times);
        p = put(p, " START ");
        p = put_int(p, r.start);
        p = put(p, " STOP ");
        p = put_int(p, r.stop);
        p = put(p, " ID ");
        p = put_int(p, r.id);
        p = put(p, " \n");
    }
    c.pos = p;
    return static_cast<std::int64_t>(kept);
}

}  // namespace tandoscan
