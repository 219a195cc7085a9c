#include "base/text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tandoscan {
namespace {

std::string to_chars_text(std::int64_t value) {
    char digits[32];
    return {digits, std::to_chars(digits, digits + sizeof digits, value).ptr};
}

// What put_int writes for `value`, checked to stay within INT_CHARS and to
// leave the bytes after its end alone.
std::string put_int_text(std::int64_t value) {
    char buffer[INT_CHARS + 8];
    std::memset(buffer, '#', sizeof buffer);
    char* end = put_int(buffer, value);
    EXPECT_LE(end - buffer, static_cast<std::ptrdiff_t>(INT_CHARS)) << value;
    for (const char* p = end; p < buffer + sizeof buffer; ++p)
        EXPECT_EQ(*p, '#') << "written past the end for " << value;
    return {buffer, end};
}

// What put_int_spilling writes for `value`, checked to leave alone what
// lies before it and more than 8 bytes past its end.
std::string put_int_spilling_text(std::int64_t value) {
    char buffer[8 + INT_CHARS + 16];
    std::memset(buffer, '#', sizeof buffer);
    char* const start = buffer + 8;
    char* end = put_int_spilling(start, value);
    for (const char* p = buffer; p < start; ++p) EXPECT_EQ(*p, '#') << "written before " << value;
    for (const char* p = end + 8; p < buffer + sizeof buffer; ++p)
        EXPECT_EQ(*p, '#') << "written more than 8 bytes past the end for " << value;
    return {start, end};
}

void expect_same_text(std::int64_t value) {
    const std::string want = to_chars_text(value);
    EXPECT_EQ(put_int_text(value), want);
    EXPECT_EQ(put_int_spilling_text(value), want);
    std::string appended = "x";
    append_int(appended, value);
    EXPECT_EQ(appended, "x" + want);
}

// Every digit count and its edges: powers of ten and their neighbours, of
// both signs, the powers of two, and the ends of the 32- and 64-bit ranges.
TEST(Text, NumbersAtTheEdgesReadAsToChars) {
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    std::vector<std::int64_t> values = {0,
                                        lowest,
                                        lowest + 1,
                                        highest,
                                        highest - 1,
                                        std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max(),
                                        std::int64_t{std::numeric_limits<std::uint32_t>::max()}};
    for (std::int64_t power = 1;; power *= 10) {
        for (std::int64_t near : {power - 1, power, power + 1}) {
            values.push_back(near);
            values.push_back(-near);
        }
        if (power > highest / 10) break;
    }
    for (int bit = 0; bit < 63; ++bit) {
        const std::int64_t two = std::int64_t{1} << bit;
        for (std::int64_t near : {two - 1, two, two + 1}) {
            values.push_back(near);
            values.push_back(-near);
        }
    }
    for (std::int64_t value : values) expect_same_text(value);
}

// Random numbers of every bit width, of both signs.
TEST(Text, RandomNumbersReadAsToChars) {
    std::mt19937_64 rng(1729);
    for (int round = 0; round < 200000; ++round) {
        const int width = static_cast<int>(rng() % 64);
        auto value = static_cast<std::int64_t>(rng() >> (63 - width));
        if (rng() % 2 == 0) value = -value;
        expect_same_text(value);
    }
}

// Numbers written one after another through one cursor.
TEST(Text, NumbersFollowEachOther) {
    std::string out = "[";
    {
        text_cursor c(out, 3 * INT_CHARS + 2);
        char* p = put_int(c.pos, -5);
        *p++ = ' ';
        p = put_int(p, 1234567890123);
        *p++ = ' ';
        c.pos = put_int(p, 0);
    }
    EXPECT_EQ(out, "[-5 1234567890123 0");
}

// Spilling copies of texts of every length around a block's edges, from
// a spill_text, copy exactly the text and stay inside the spill room.
TEST(Text, SpillingCopiesStayInTheirRoom) {
    for (std::size_t n = 0; n <= 3 * SPILL_CHARS + 1; ++n) {
        std::string source(n, ' ');
        for (std::size_t i = 0; i < n; ++i) source[i] = static_cast<char>('A' + i % 50);
        const spill_text text(source);
        std::vector<char> buffer(n + SPILL_CHARS + 8, '#');
        char* end = put_spilling(buffer.data() + 4, text.view());
        ASSERT_EQ(end, buffer.data() + 4 + n);
        EXPECT_EQ(std::string(buffer.data() + 4, n), source);
        EXPECT_EQ(std::string(buffer.data(), 4), "####");
        for (const char* p = end + SPILL_CHARS; p < buffer.data() + buffer.size(); ++p)
            ASSERT_EQ(*p, '#') << "length " << n;
    }
}

// Short copies are made by overlapping moves: every length up to past the
// last short case, from and to every alignment, copies exactly its bytes.
TEST(Text, CopiesExactlyTheirBytes) {
    std::string source(64, ' ');
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('A' + i % 50);
    for (std::size_t n = 0; n <= 40; ++n)
        for (std::size_t from = 0; from < 8; ++from)
            for (std::size_t to = 0; to < 8; ++to) {
                char buffer[64];
                std::memset(buffer, '#', sizeof buffer);
                char* end = put(buffer + to, std::string_view(source).substr(from, n));
                ASSERT_EQ(end, buffer + to + n);
                for (std::size_t i = 0; i < sizeof buffer; ++i) {
                    const bool inside = i >= to && i < to + n;
                    ASSERT_EQ(buffer[i], inside ? source[from + i - to] : '#')
                        << "length " << n << " from " << from << " to " << to << " byte " << i;
                }
            }
}

}  // namespace
}  // namespace tandoscan
