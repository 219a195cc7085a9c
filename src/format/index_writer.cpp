/*
 * Builds index lines from entry marks, cutting each key out of the flank text itself.
 */
#include "format/index_writer.h"

#include "base/text.h"

namespace tandoscan {

void append_index_lines(std::string& index, std::string_view flank,
                        std::span<const entry_mark> marks, std::string_view label,
                        std::uint64_t flank_offset) {
    for (const entry_mark& e : marks) {
        // The key starts one byte past header_pos: with header_pos 0, key_length 5 and
        // flank_offset 100, the bases start at 107.
        index.append(flank.substr(e.header_pos + 1, e.key_length));
        index += '\t';
        index += label;
        index += '\t';
        // The entry's bases begin right after its header line.
        append_int(index,
                   static_cast<std::int64_t>(flank_offset + e.header_pos + e.key_length + 2));
        index += '\n';
    }
}

}  // namespace tandoscan
