/*
 * Turns the kept repeats of one unit size into tab-separated feature lines, written through a raw
 * pointer into room claimed for the whole table at once.
 */
#include "format/feature_writer.h"

#include "base/text.h"

namespace tandoscan {

void append_morv_progress(std::string& log, std::int64_t written) {
    log += " Starting print_MORV_file\n Total unique repeats written into MORV file= ";
    append_int(log, written);
    log += '\n';
}

std::int64_t print_morv_file(const repeat_table& table, const char* dna, std::string_view label,
                             std::string& out) {
    if (table.empty()) return 0;
    // The front row's length sizes every line, so all rows must share one unit size. The four
    // integers are copies, copies times length, start and stop.
    const std::size_t line_chars = repeat_key_chars(label) + label.size() +
                                   static_cast<std::size_t>(table.front().length) + 24 +
                                   4 * INT_CHARS;
    text_cursor c(out, table.size() * line_chars);
    char* p = c.pos;
    std::int64_t written = 0;
    for (const repeat_record& r : table) {
        if (r.id < 0) continue;
        p = write_repeat_key(p, label, r.start, dna, r);
        *p++ = '\t';
        p = put(p, label);
        p = put(p, "\tZAF_STR\t");
        p = write_unit_text(p, dna, r);
        *p++ = '\t';
        p = put_int(p, r.times);
        *p++ = '\t';
        p = put_int(p, r.length * r.times);
        p = put(p, "\t+\t");
        // Positions go out as stored: six bases starting at 11 give 11 and 17, stop being one past
        // the last.
        p = put_int(p, r.start);
        *p++ = '\t';
        p = put_int(p, r.stop);
        *p++ = '\n';
        ++written;
    }
    c.pos = p;
    return written;
}

}  // namespace tandoscan
