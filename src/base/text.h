// Small helpers that append text and numbers to a byte buffer. Every
// formatter of the program writes through these: no printf in hot paths.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace tandoscan {

// Most characters a 64-bit integer takes in decimal.
inline constexpr std::size_t INT_CHARS = 20;

namespace text_detail {

// "00", "01", ..., "99": two digits a step.
inline constexpr std::array<char, 200> DIGIT_PAIRS = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

inline constexpr std::array<std::uint64_t, 20> POWERS_OF_TEN = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t p = 1;
    for (std::uint64_t& power : powers) {
        power = p;
        p *= 10;
    }
    return powers;
}();

// Digits of `value` in decimal (1 for 0): log10 from the bit width
// (1233 / 4096 is just above log10 2), one below or exact, then one compare.
inline int decimal_length(std::uint64_t value) {
    value |= 1;  // 0 takes a digit as 1 does
    const int guess = static_cast<int>((std::bit_width(value) * 1233) >> 12);
    return guess + (value >= POWERS_OF_TEN[static_cast<std::size_t>(guess)]);
}

// For a 32-bit value of bit width w, entry w - 1 holds (d + 1) * 2^32 - 10^d,
// d the digits of 2^(w - 1): adding the value carries into the top half
// exactly when it has d + 1 digits.
inline constexpr std::array<std::uint64_t, 32> DIGITS_BY_WIDTH = [] {
    std::array<std::uint64_t, 32> entries{};
    for (std::size_t bit = 0; bit < entries.size(); ++bit) {
        std::uint64_t digits = 1;
        while (digits < 19 && POWERS_OF_TEN[digits] <= std::uint64_t{1} << bit) ++digits;
        const std::uint64_t next = POWERS_OF_TEN[digits];
        entries[bit] = next >> 32 != 0 ? digits << 32 : ((digits + 1) << 32) - next;
    }
    return entries;
}();

inline int decimal_length32(std::uint32_t value) {
    const auto entry = DIGITS_BY_WIDTH[static_cast<std::size_t>(std::bit_width(value | 1) - 1)];
    return static_cast<int>((value + entry) >> 32);
}

// Writes the digits of `value` that end at `end`, two a step from the
// last one.
template <typename Unsigned>
inline void put_digits(char* end, Unsigned value) {
    while (value >= 100) {
        const auto pair = static_cast<std::size_t>(value % 100) * 2;
        value /= 100;
        end -= 2;
        std::memcpy(end, &DIGIT_PAIRS[pair], 2);
    }
    if (value >= 10)
        std::memcpy(end - 2, &DIGIT_PAIRS[static_cast<std::size_t>(value) * 2], 2);
    else
        end[-1] = static_cast<char>('0' + value);
}

// Writes `value` in decimal at `p`; 32-bit arithmetic where it fits.
inline char* put_unsigned(char* p, std::uint64_t value) {
    if (value >> 32 == 0) {
        char* const end = p + decimal_length32(static_cast<std::uint32_t>(value));
        put_digits(end, static_cast<std::uint32_t>(value));
        return end;
    }
    char* const end = p + decimal_length(value);
    put_digits(end, value);
    return end;
}

}  // namespace text_detail

// Characters of a non-negative number in decimal.
inline std::size_t decimal_digits(std::int64_t value) {
    std::size_t n = 1;
    for (; value >= 10; value /= 10) ++n;
    return n;
}

namespace text_detail {

// Copies `n` bytes, sizeof(Word) <= n <= 2 * sizeof(Word), as a word from
// the front and one, overlapping it, from the back.
template <typename Word>
inline void copy_both_ends(char* p, const char* s, std::size_t n) {
    Word head, tail;
    std::memcpy(&head, s, sizeof head);
    std::memcpy(&tail, s + n - sizeof tail, sizeof tail);
    std::memcpy(p, &head, sizeof head);
    std::memcpy(p + n - sizeof tail, &tail, sizeof tail);
}

}  // namespace text_detail

// Copies `n` bytes; a short run (a name, a unit, a label) with a few
// overlapping moves in place of a call.
inline void copy_bytes(char* p, const char* s, std::size_t n) {
    if (n > 16) {
        std::memcpy(p, s, n);
    } else if (n >= 8) {
        text_detail::copy_both_ends<std::uint64_t>(p, s, n);
    } else if (n >= 4) {
        text_detail::copy_both_ends<std::uint32_t>(p, s, n);
    } else if (n > 0) {
        p[0] = s[0];
        p[n / 2] = s[n / 2];
        p[n - 1] = s[n - 1];
    }
}

inline char* put(char* p, std::string_view text) {
    copy_bytes(p, text.data(), text.size());
    return p + text.size();
}

// Writes `value` in decimal at `p` (at most INT_CHARS characters, the same
// text as std::to_chars) and returns the end.
inline char* put_int(char* p, std::int64_t value) {
    if (value >= 0) return text_detail::put_unsigned(p, static_cast<std::uint64_t>(value));
    *p++ = '-';
    return text_detail::put_unsigned(p, 0 - static_cast<std::uint64_t>(value));
}

inline void append_int(std::string& out, std::int64_t value) {
    char digits[INT_CHARS];
    out.append(digits, put_int(digits, value));
}

// How many bytes past the end of what it writes a "spilling" write below
// may overwrite: a buffer written that way has this much room after its
// text, and what lands there is written over or given back.
inline constexpr std::size_t SPILL_CHARS = 32;

namespace text_detail {

// "0000" to "9999" as the bytes of little-endian words, the first digit
// lowest.
inline constexpr std::array<std::uint32_t, 10000> FOUR_DIGITS = [] {
    std::array<std::uint32_t, 10000> words{};
    for (std::uint32_t i = 0; i < 10000; ++i)
        words[i] = (('0' + i / 1000) | (('0' + i / 100 % 10) << 8) | (('0' + i / 10 % 10) << 16) |
                    (('0' + i % 10) << 24));
    return words;
}();

// The eight digits of `value` < 10^8 as the bytes of a little-endian word,
// the first digit lowest.
inline std::uint64_t eight_digits(std::uint32_t value) {
    return FOUR_DIGITS[value / 10000] | (std::uint64_t{FOUR_DIGITS[value % 10000]} << 32);
}

// The last `digits` (1 to 8) of those eight at `p`, as one word.
inline char* put_eight_spilling(char* p, std::uint32_t value, int digits) {
    const std::uint64_t word = eight_digits(value) >> (8 * (8 - digits));
    std::memcpy(p, &word, sizeof word);
    return p + digits;
}

}  // namespace text_detail

// put_int's text, written a word at a time: may overwrite 8 bytes past its
// end.
[[gnu::always_inline]] inline char* put_int_spilling(char* p, std::int64_t value) {
    if constexpr (std::endian::native != std::endian::little) return put_int(p, value);
    if (value < 0) return put_int(p, value);
    const auto v = static_cast<std::uint64_t>(value);
    if (v < 100000000) {
        const auto low = static_cast<std::uint32_t>(v);
        return text_detail::put_eight_spilling(p, low, text_detail::decimal_length32(low));
    }
    if (v >= 10000000000000000) return put_int(p, value);
    const auto high = static_cast<std::uint32_t>(v / 100000000);
    p = text_detail::put_eight_spilling(p, high, text_detail::decimal_length32(high));
    return text_detail::put_eight_spilling(p, static_cast<std::uint32_t>(v % 100000000), 8);
}

// Copies `text` in blocks of SPILL_CHARS bytes: reads past its end up to
// the next whole block, and may overwrite as much past the end written.
inline char* put_spilling(char* p, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); i += SPILL_CHARS)
        std::memcpy(p + i, text.data() + i, SPILL_CHARS);
    return p + text.size();
}

// Text for put_spilling, with the room after it that the copy reads.
class spill_text {
public:
    explicit spill_text(std::string text) : size_(text.size()), text_(std::move(text)) {
        text_.append(SPILL_CHARS, '\0');
    }
    std::string_view view() const { return {text_.data(), size_}; }

private:
    std::size_t size_;
    std::string text_;
};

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

// `word` as a shell reads it back, on one line: as it is when it has only
// letters, digits and `_-+=/.,:@%^`; else single-quoted, or, when it holds
// a control byte, in the $'...' form of bash with \n, \t and \xHH.
void append_shell_word(std::string& out, std::string_view word);

}  // namespace tandoscan
