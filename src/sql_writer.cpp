/*
 * Writes each kept repeat as a FASTA entry into the flank buffer, then turns the noted entries
 * into index lines. Positions are noted relative to that buffer, and append_index_lines adds the
 * buffer's place in the file later. It also copies the keys back out of the buffer, which must
 * still be unchanged by then.
 */
#include "sql_writer.h"

#include <algorithm>

#include "text.h"

namespace tandoscan {

namespace {

// A length that is a multiple of 60, zero included, ends in an empty line: 120 bases give two full
// lines and a blank one.
void append_flank_bases(std::string& out, const char* dna, std::int64_t from, std::int64_t to) {
    for (; to - from >= FLANK_LINE; from += FLANK_LINE) {
        out.append(dna + from, FLANK_LINE);
        out += '\n';
    }
    out.append(dna + from, static_cast<std::size_t>(to - from));
    out += '\n';
}

}  // namespace

void print_tnd_sql(const repeat_table& table, const char* dna, std::int64_t bases,
                   std::string_view label, pass_output& out) {
    append_sql_progress(out.log, append_sql_entries(table, dna, bases, label, out));
}

void append_sql_progress(std::string& log, std::int64_t written) {
    log += " Starting print_tnd_sql\n Total unique repeats ";
    append_int(log, written);
    log += '\n';
}

std::int64_t append_sql_entries(const repeat_table& table, const char* dna, std::int64_t bases,
                                std::string_view label, pass_output& out) {
    std::int64_t written = 0;
    for (const repeat_record& r : table) {
        if (r.id < 0) continue;
        const std::uint64_t header_pos = out.flank.size();
        out.flank += '>';
        append_repeat_key(out.flank, label, r.start, dna, r);
        const std::uint64_t key_length = out.flank.size() - header_pos - 1;
        out.flank += '\n';
        out.flank_entries.push_back({header_pos, key_length});
        // The window: from FLANK_BASES - 1 bases before the repeat (or the
        // record's first base) to FLANK_BASES + 1 bases after it (or the
        // record's last base).
        std::int64_t from = std::max<std::int64_t>(r.start - FLANK_BASES, 0);
        // In a record of 700 bases, a start of 200 and a stop of 260 are both clamped, to 0 and
        // 700.
        std::int64_t to = std::min(r.stop + FLANK_BASES, bases);
        append_flank_bases(out.flank, dna, from, to);
        ++written;
    }
    return written;
}

void append_index_lines(std::string& index, const pass_output& out, std::string_view label,
                        std::uint64_t flank_offset) {
    for (const flank_entry& e : out.flank_entries) {
        // The 1 skips the '>'; the 2 below also counts the newline. With flank_offset 1000,
        // header_pos 50 and key_length 20, the bases begin at 1072.
        index.append(out.flank, e.header_pos + 1, e.key_length);
        index += '\t';
        index += label;
        index += '\t';
        // The entry's bases begin right after its header line.
        append_int(index, static_cast<std::int64_t>(flank_offset + e.header_pos + e.key_length + 2));
        index += '\n';
    }
}

}  // namespace tandoscan
