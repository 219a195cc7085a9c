// A record ID's bytes as text: whether they are UTF-8, whether they hold a
// control byte, and how a message shows them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tandoscan {

// The length of the UTF-8 sequence that begins at `p` (of `left` bytes,
// at least one): 1 for an ASCII byte, 2 to 4 for a whole sequence in its
// shortest form of a code point up to U+10FFFF that is not a surrogate
// (U+D800 to U+DFFF), 0 where no such sequence begins.
std::size_t utf8_length(const unsigned char* p, std::size_t left);

// Every byte is part of a valid UTF-8 sequence.
bool is_utf8(std::string_view text);

// A byte 0x00 to 0x1F or 0x7F.
bool has_control_byte(std::string_view text);

// `text` as a message shows it: printable ASCII and printable UTF-8 as
// they are; control bytes (0x00 to 0x1F, 0x7F), the bytes of a C1 control
// (U+0080 to U+009F) and bytes that are no part of valid UTF-8 as \xHH.
// A backslash stays as it is: every message that shows a record's ID
// names the record by its number too.
void append_shown(std::string& out, std::string_view text);
std::string shown(std::string_view text);

}  // namespace tandoscan
