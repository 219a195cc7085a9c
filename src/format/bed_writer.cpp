/*
 * Writes the browser lines, the BED lines and the progress text of a BED track. print_ucsc_file
 * sets aside room for the whole batch once and fills it through a bare pointer, so its line size
 * must cover the longest line.
 */
#include "format/bed_writer.h"

#include "base/text.h"

namespace tandoscan {

void append_ucsc_header(std::string& out, std::string_view label, std::int64_t offset) {
    out += "browser position ";
    out += label;
    out += ':';
    append_int(out, offset + 1);
    out += '-';
    append_int(out, offset + 1000000);
    out += '\n';
    append_ucsc_track_line(out);
}

void append_ucsc_track_line(std::string& out) {
    out += "track name=Perfect_Tandem_Repeats color=127,127,0\n";
}

void append_ucsc_progress(std::string& log, std::int64_t written) {
    log += " Starting print_UCSC_file\n Total unique repeats written into UCSC .bed file= ";
    append_int(log, written);
    log += '\n';
}

// BED positions are 0-based and half-open: the repeat's first base, at
// 1-based `start`, is base start - 1. The key keeps the 1-based start.
std::int64_t print_ucsc_file(const repeat_table& table, const char* dna, std::string_view label,
                             std::int64_t offset, std::string& out) {
    // The 16 covers the fixed characters, three tabs and the eight of the tail; a new column needs
    // more room here.
    const std::size_t line_chars = label.size() + repeat_key_chars(label) + 16 + 2 * INT_CHARS;
    text_cursor c(out, table.size() * line_chars);
    char* p = c.pos;
    std::int64_t written = 0;
    for (const repeat_record& r : table) {
        if (r.id < 0) continue;
        p = put(p, label);
        *p++ = '\t';
        p = put_int(p, r.start - 1 + offset);
        *p++ = '\t';
        // stop is one past the last base, so stop - 1 is the open end: start 11 and stop 23 give
        // 10 and 22, which is 12 bases.
        p = put_int(p, r.stop - 1 + offset);
        *p++ = '\t';
        p = write_repeat_key(p, label, r.start + offset, dna, r);
        p = put(p, "\t1000\t+\n");
        ++written;
    }
    c.pos = p;
    return written;
}

}  // namespace tandoscan
