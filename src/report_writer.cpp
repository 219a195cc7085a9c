#include "report_writer.h"

#include <algorithm>

#include "text.h"

namespace tandoscan {

std::int64_t append_report_lines(std::string& out, const repeat_table& table, const char* dna,
                                 std::string_view name) {
    // Room for the kept lines only, with as many digits as the largest
    // number takes: no number of a line exceeds its stop or its id.
    std::size_t kept = 0;
    std::int64_t largest = 0;
    for (const repeat_record& r : table) {
        if (r.id <= 0) continue;
        ++kept;
        largest = std::max({largest, r.stop, r.id});
    }
    if (kept == 0) return 0;
    const std::size_t line_chars = name.size() + static_cast<std::size_t>(table.front().length) +
                                   64 + 5 * decimal_digits(largest);
    text_cursor c(out, kept * line_chars);
    char* p = c.pos;
    for (const repeat_record& r : table) {
        if (r.id <= 0) continue;
        *p++ = '>';
        p = put(p, name);
        p = put(p, " Repeat: PATTERN ");
        p = write_unit_text(p, dna, r);
        p = put(p, " LENGTH ");
        p = put_int(p, r.length);
        p = put(p, " TIMES ");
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
