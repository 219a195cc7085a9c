/*
 * Writes each kept repeat with its surroundings as a FASTA entry and notes where the entry lies.
 * One pass over the table adds up the bytes needed, a second writes them through a raw pointer;
 * both must skip the same rows and use the same windows, or the writing could overrun the room
 * claimed.
 */
#include "format/flank_writer.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"

namespace tandoscan {

namespace {

// The window: from FLANK_BASES - 1 bases before the repeat (or the
// record's first base) to FLANK_BASES + 1 bases after it (or the record's
// last base).
std::int64_t window_from(const repeat_record& r) {
    // A 0-based offset, though start is 1-based: start 601 gives 101, and the repeat itself begins
    // at 600.
    return std::max<std::int64_t>(r.start - FLANK_BASES, 0);
}
std::int64_t window_to(const repeat_record& r, std::int64_t bases) {
    return std::min(r.stop + FLANK_BASES, bases);
}

// The bases with a newline after every FLANK_LINE-th, then one more.
char* put_flank_bases(char* p, const char* dna, std::int64_t from, std::int64_t to) {
    for (; to - from >= FLANK_LINE; from += FLANK_LINE) {
        std::memcpy(p, dna + from, FLANK_LINE);
        p += FLANK_LINE;
        *p++ = '\n';
    }
    // Runs even when nothing is left, so 120 bases give two full lines and then an empty one.
    std::memcpy(p, dna + from, static_cast<std::size_t>(to - from));
    p += to - from;
    *p++ = '\n';
    return p;
}

}  // namespace

void append_sql_progress(std::string& log, std::int64_t written) {
    log += " Starting print_tnd_sql\n Total unique repeats ";
    append_int(log, written);
    log += '\n';
}

std::int64_t print_tnd_sql(const repeat_table& table, const char* dna, std::int64_t bases,
                           std::string_view label, std::string& out,
                           std::vector<entry_mark>& marks) {
    std::size_t most = 0;
    for (const repeat_record& r : table) {
        if (r.id < 0) continue;
        const auto window = static_cast<std::size_t>(window_to(r, bases) - window_from(r));
        // The 3 is for '>' and the newlines after key and bases; a window of 1010 bases adds 16
        // line breaks.
        most += repeat_key_chars(label) + 3 + window + window / FLANK_LINE;
    }
    const std::size_t base = out.size();
    text_cursor c(out, most);
    char* p = c.pos;
    std::int64_t written = 0;
    for (const repeat_record& r : table) {
        if (r.id < 0) continue;
        // c.pos stays at the batch's first byte until the end, so this offset counts from the
        // start of out, earlier text included.
        const std::uint64_t header_pos = base + static_cast<std::size_t>(p - c.pos);
        *p++ = '>';
        char* key = p;
        p = write_repeat_key(p, label, r.start, dna, r);
        marks.push_back({header_pos, static_cast<std::uint64_t>(p - key)});
        *p++ = '\n';
        p = put_flank_bases(p, dna, window_from(r), window_to(r, bases));
        ++written;
    }
    c.pos = p;
    return written;
}

}  // namespace tandoscan
