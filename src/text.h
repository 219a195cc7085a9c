// Small helpers that append text and numbers to a byte buffer. Every
// formatter of the program writes through these: no printf in hot paths.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace tandoscan {

inline void append_int(std::string& out, std::int64_t value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

inline void append(std::string& out, std::string_view text) { out.append(text); }

}  // namespace tandoscan
