/*
 * Appends a word quoted so that a shell reads it back unchanged, scanning it first to pick the
 * lightest form that can hold it.
 */
#include "base/text.h"

#include <algorithm>

namespace tandoscan {

void append_shell_word(std::string& out, std::string_view word) {
    // An empty word must be quoted, or the argument would vanish.
    const bool plain = !word.empty() && word.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789_-+=/.,:@%^") == std::string_view::npos;
    if (plain) {
        out += word;
        return;
    }
    const bool control = std::any_of(word.begin(), word.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == '\x7f';
    });
    if (!control) {
        out += '\'';
        for (char c : word) {
            // Nothing can be escaped inside single quotes, so the quote is closed and reopened:
            // it's becomes 'it'\''s'.
            if (c == '\'')
                out += "'\\''";
            else
                out += c;
        }
        out += '\'';
        return;
    }
    static constexpr char HEX[] = "0123456789abcdef";
    out += "$'";
    for (char c : word) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\'' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b == 0x7f) {
            // Two digits are written even for small values, so a hex digit that follows is not
            // read as part of the escape.
            out += "\\x";
            out += HEX[b >> 4];
            out += HEX[b & 15];
        } else {
            out += c;
        }
    }
    out += '\'';
}

}  // namespace tandoscan
