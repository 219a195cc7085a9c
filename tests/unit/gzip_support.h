// Test helpers that make gzip streams: a member as ISA-L compresses it,
// and one built byte by byte, its text in stored blocks behind a header
// with the optional fields gzip and BGZF write.
#pragma once

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace tandoscan::testing_support {

// One gzip member of `text`.
inline std::string gzip(std::string_view text) {
    isal_zstream z;
    isal_deflate_init(&z);
    std::string out(text.size() + text.size() / 8 + 1024, '\0');
    z.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<std::uint32_t>(text.size());
    z.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    z.avail_out = static_cast<std::uint32_t>(out.size());
    z.end_of_stream = 1;
    z.flush = NO_FLUSH;
    z.gzip_flag = IGZIP_GZIP;
    z.level = 0;
    EXPECT_EQ(isal_deflate_stateless(&z), COMP_OK);
    out.resize(z.total_out);
    return out;
}

// The header flags of the optional fields.
inline constexpr std::uint8_t GZIP_FHCRC = 0x02, GZIP_FEXTRA = 0x04, GZIP_FNAME = 0x08,
                              GZIP_FCOMMENT = 0x10;

inline void put_le(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// One gzip member of `text` in stored blocks of at most `block` bytes (a
// final empty one for no text), with the optional header fields of
// `flags`: an extra field as BGZF's, a file name, a comment, the header's
// own CRC.
inline std::string stored_member(std::string_view text, std::uint8_t flags = 0,
                                 std::size_t block = 65535) {
    std::string out = "\x1f\x8b\x08";
    out += static_cast<char>(flags);
    put_le(out, 1700000000, 4);  // modification time
    out += '\0';                 // extra flags
    out += '\3';                 // Unix
    if (flags & GZIP_FEXTRA) {
        const std::string extra("BC\2\0\0\0", 6);
        put_le(out, static_cast<std::uint32_t>(extra.size()), 2);
        out += extra;
    }
    if (flags & GZIP_FNAME) out += std::string("in.fa\0", 6);
    if (flags & GZIP_FCOMMENT) out += std::string("a comment\0", 10);
    if (flags & GZIP_FHCRC) {
        const std::uint32_t crc =
            crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(out.data()), out.size());
        put_le(out, crc & 0xffff, 2);
    }
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(block, text.size() - at);
        out += static_cast<char>(at + n == text.size() ? 1 : 0);  // BFINAL, stored
        put_le(out, static_cast<std::uint32_t>(n), 2);
        put_le(out, static_cast<std::uint32_t>(~n & 0xffff), 2);
        out.append(text.substr(at, n));
        at += n;
    } while (at < text.size());
    put_le(out,
           crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(text.data()), text.size()), 4);
    put_le(out, static_cast<std::uint32_t>(text.size()), 4);
    return out;
}

}  // namespace tandoscan::testing_support
