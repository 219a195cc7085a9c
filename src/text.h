// Small helpers that append text and numbers to a byte buffer. Every
// formatter of the program writes through these: no printf in hot paths.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tandoscan {

inline void append_int(std::string& out, std::int64_t value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// Most characters a 64-bit integer takes in decimal.
inline constexpr std::size_t INT_CHARS = 20;

// Characters of a non-negative number in decimal.
inline std::size_t decimal_digits(std::int64_t value) {
    std::size_t n = 1;
    for (; value >= 10; value /= 10) ++n;
    return n;
}

inline char* put(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

inline char* put_int(char* p, std::int64_t value) {
    return std::to_chars(p, p + INT_CHARS, value).ptr;
}

// Space reserved at the end of a string for lines written through a raw
// pointer: many lines are formatted with one size check. What is not used
// is given back when the cursor goes.
class text_cursor {
public:
    text_cursor(std::string& out, std::size_t most) : out_(out) {
        std::size_t start = out.size();
        out.resize(start + most);
        pos = out.data() + start;
    }
    ~text_cursor() { out_.resize(static_cast<std::size_t>(pos - out_.data())); }
    text_cursor(const text_cursor&) = delete;
    text_cursor& operator=(const text_cursor&) = delete;

    char* pos;

private:
    std::string& out_;
};

}  // namespace tandoscan
