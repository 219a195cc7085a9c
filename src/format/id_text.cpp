#include "format/id_text.h"

namespace tandoscan {

std::size_t utf8_length(const unsigned char* p, std::size_t left) {
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    // The length a lead byte gives, and the range of the byte after it:
    // narrower than 80-BF where a wider one would allow an overlong form
    // (E0, F0), a surrogate (ED) or more than U+10FFFF (F4).
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) {
        n = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        if (c == 0xe0) low = 0xa0;
        if (c == 0xed) high = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        if (c == 0xf0) low = 0x90;
        if (c == 0xf4) high = 0x8f;
    } else {
        return 0;  // a continuation byte, C0, C1 or F5 to FF
    }
    if (n > left || p[1] < low || p[1] > high) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if ((p[i] & 0xc0) != 0x80) return 0;
    return n;
}

bool is_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0, n = text.size(); i < n;) {
        const std::size_t len = utf8_length(p + i, n - i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

bool has_control_byte(std::string_view text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

namespace {

void append_hex_byte(std::string& out, unsigned char c) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    out += "\\x";
    out += HEX[c >> 4];
    out += HEX[c & 15];
}

}  // namespace

void append_shown(std::string& out, std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x20 || c == 0x7f) {
            append_hex_byte(out, c);
            ++i;
            continue;
        }
        const std::size_t len = utf8_length(p + i, n - i);
        // C2 80 to C2 9F: U+0080 to U+009F, the C1 controls.
        if (len == 0 || (len == 2 && c == 0xc2 && p[i + 1] < 0xa0)) {
            const std::size_t bytes = len == 0 ? 1 : len;
            for (std::size_t k = 0; k < bytes; ++k) append_hex_byte(out, p[i + k]);
            i += bytes;
            continue;
        }
        out.append(text.substr(i, len));
        i += len;
    }
}

std::string shown(std::string_view text) {
    std::string out;
    append_shown(out, text);
    return out;
}

}  // namespace tandoscan
