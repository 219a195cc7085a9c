// The gzip source as the reader opens it: members one after another, the
// optional header fields, reads of any size on either side, and every
// damaged, truncated or failing stream ending as a read error, never as a
// shorter text.
#include "input/input_source.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gzip_support.h"
#include "memory_source.h"

namespace tandoscan {
namespace {

using testing_support::gzip;
using testing_support::GZIP_FCOMMENT;
using testing_support::GZIP_FEXTRA;
using testing_support::GZIP_FHCRC;
using testing_support::GZIP_FNAME;
using testing_support::memory_source;
using testing_support::NEVER;
using testing_support::stored_member;

constexpr std::size_t PAGE = input_block::PAGE;
constexpr std::size_t MIB = std::size_t{1} << 20;

// How the stream is read: at most `n` bytes a read of the decompressed
// text; the compressed bytes served in pieces of these sizes (0: as many
// as asked) into a read block of `block` bytes.
struct reading {
    std::size_t n;
    std::vector<std::size_t> pieces;
    std::size_t block;
};

std::string trace(const reading& r) {
    std::string t = "reads of ";
    t += std::to_string(r.n);
    t += ", block ";
    t += std::to_string(r.block);
    t += ", pieces";
    for (std::size_t p : r.pieces) {
        t += ' ';
        t += std::to_string(p);
    }
    return t;
}

struct inflated {
    std::string text;
    long last = 0;   // what ended the reads: 0 or -1
    int error = 0;   // errno then
    long again = 0;  // a read after that one
};

inflated inflate_all(const std::string& compressed, const reading& r, std::size_t fail_at = NEVER) {
    input_block first(r.block);
    std::unique_ptr<input_source> source =
        open_input(std::make_unique<memory_source>(compressed, r.pieces, fail_at), first);
    inflated out;
    if (source == nullptr) {
        out.last = out.again = -1;
        return out;
    }
    EXPECT_EQ(first.begin(), first.end()) << "not taken as gzip";
    std::vector<char> buffer(r.n);
    for (;;) {
        errno = 0;
        const long got = source->read(buffer.data(), r.n);
        if (got <= 0) {
            out.last = got;
            out.error = errno;
            break;
        }
        EXPECT_LE(static_cast<std::size_t>(got), r.n);
        out.text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    out.again = source->read(buffer.data(), r.n);
    return out;
}

// Letters and newlines that compress a little, as a FASTA file does.
std::string fasta_like(std::size_t n, std::uint64_t seed) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        text += i % 61 == 60 ? '\n' : "acgtn"[(seed >> 33) % 5];
    }
    return text;
}

std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

const std::vector<reading> READINGS = {
    {MIB, {0}, MIB},
    {4096, {1, 2, 4093, 0}, PAGE},
    {7, {1}, PAGE},
    {1, {3, 1}, PAGE},
};

// Members of every kind one after the other, an empty one among them:
// their texts joined, however the reads on either side are cut.
TEST(GzipSource, MembersOneAfterAnother) {
    const std::string a = fasta_like(150000, 1), c = ">x\nacgt\n", d = fasta_like(70000, 2);
    // Members of every length up to 96 bases, as gzip and BGZF head them:
    // their headers meet the ends of the read blocks at every offset.
    std::string named, named_text;
    for (std::size_t k = 0; k < 400; ++k) {
        named += stored_member(d.substr(k, k % 97), GZIP_FNAME | GZIP_FEXTRA);
        named_text += d.substr(k, k % 97);
    }
    struct members_case {
        const char* what;
        std::string stream, text;
    };
    const std::vector<members_case> cases = {
        {"one member", gzip(a), a},
        {"an empty member", gzip(""), ""},
        {"three members, the middle one empty", gzip(a) + gzip("") + gzip(c), a + c},
        {"stored blocks across read blocks", stored_member(d, 0, 1000) + gzip(c), d + c},
        {"an empty last member, as BGZF ends", gzip(c) + stored_member("", GZIP_FEXTRA), c},
        {"many small members", repeated(gzip(c), 300), repeated(c, 300)},
        {"members with a name and an extra field, their headers across read blocks", named,
         named_text},
    };
    for (const members_case& m : cases) {
        for (const reading& r : READINGS) {
            if (r.n < 8 && m.text.size() > 100000) continue;  // slow, and nothing more to see
            SCOPED_TRACE(std::string(m.what) + ", " + trace(r));
            const inflated got = inflate_all(m.stream, r);
            EXPECT_EQ(got.last, 0);
            EXPECT_EQ(got.again, 0);
            EXPECT_TRUE(got.text == m.text)
                << got.text.size() << " of " << m.text.size() << " bytes";
        }
    }
}

// The optional fields of a member's header, alone and together, the
// header whole in one read or split over many: the name gzip writes,
// BGZF's extra field, a comment, the header's own CRC.
TEST(GzipSource, OptionalHeaderFields) {
    const std::string text = ">r1\nacacacacgt\n";
    const std::vector<std::uint8_t> flags = {
        GZIP_FNAME,    GZIP_FEXTRA,
        GZIP_FCOMMENT, GZIP_FNAME | GZIP_FEXTRA | GZIP_FCOMMENT,
        GZIP_FHCRC,    GZIP_FNAME | GZIP_FEXTRA | GZIP_FCOMMENT | GZIP_FHCRC};
    for (std::uint8_t f : flags) {
        for (const reading& r : READINGS) {
            SCOPED_TRACE("flags " + std::to_string(f) + ", " + trace(r));
            // Second as well as first: the header of a member after another.
            const inflated got = inflate_all(stored_member(text, f) + stored_member(text, f), r);
            EXPECT_EQ(got.last, 0);
            EXPECT_EQ(got.text, text + text);
        }
    }
}

// A damaged stream is a read error (EIO) that stays one. With its check
// bytes or a header damaged, what came before the error is the start of
// the text. Damaged compressed data may come out as other bytes before the
// member's CRC shows the damage, as with any streaming inflate; a change
// that leaves a valid stream (a code length of a symbol never used) gives
// the same text, as its CRC proves. No other text ever ends as a whole.
TEST(GzipSource, DamagedStreamsAreReadErrors) {
    const std::string a = fasta_like(2000, 3), b = ">b\nacgtacgt\n";
    const std::string first = gzip(a), second = stored_member(b, GZIP_FNAME);
    const std::string whole = first + second;
    auto changed = [&](std::size_t at, char to) {
        std::string s = whole;
        s[at] = to;
        return s;
    };
    struct damage_case {
        std::string what, stream;
        bool text_kept = true;
    };
    std::vector<damage_case> cases = {
        {"the first member's CRC",
         changed(first.size() - 8, static_cast<char>(whole[first.size() - 8] ^ 1))},
        {"the first member's length",
         changed(first.size() - 4, static_cast<char>(whole[first.size() - 4] + 1))},
        {"the last member's length",
         changed(whole.size() - 4, static_cast<char>(whole[whole.size() - 4] + 1))},
        {"a method other than deflate", changed(first.size() + 2, 7)},
        {"the second member's magic", changed(first.size() + 1, '\x8c')},
        {"a stored block's length check", changed(first.size() + 10 + 6 + 3, 0)},
        {"a block of the reserved type", changed(first.size() + 10 + 6, 7)},
    };
    // Every byte of the first member's compressed data in turn.
    for (std::size_t at = 10; at + 8 < first.size(); at += 1)
        cases.push_back({"compressed byte " + std::to_string(at),
                         changed(at, static_cast<char>(whole[at] ^ 0x55)), false});
    for (const damage_case& c : cases) {
        for (const reading& r : {READINGS[0], READINGS[2]}) {
            SCOPED_TRACE(c.what + ", " + trace(r));
            const inflated got = inflate_all(c.stream, r);
            if (!c.text_kept && got.last == 0) {
                EXPECT_TRUE(got.text == a + b);
                continue;
            }
            EXPECT_EQ(got.last, -1);
            EXPECT_EQ(got.error, EIO);
            EXPECT_EQ(got.again, -1);
            if (c.text_kept) {
                EXPECT_EQ(got.text, (a + b).substr(0, got.text.size()));
            }
        }
    }
}

// Cut anywhere past its first two bytes, a stream of two members is a
// read error, but for the cut right after the first member, which leaves
// a whole stream of one.
TEST(GzipSource, TruncatedAnywhere) {
    const std::string a = ">a\nacacacacacgt\n", b = ">b\nttttttttgagaga\n";
    const std::string first = gzip(a), whole = first + stored_member(b, GZIP_FNAME | GZIP_FEXTRA);
    for (std::size_t cut = 2; cut < whole.size(); ++cut) {
        for (const reading& r : {READINGS[0], READINGS[2]}) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()) +
                         ", " + trace(r));
            const inflated got = inflate_all(whole.substr(0, cut), r);
            if (cut == first.size()) {
                EXPECT_EQ(got.last, 0);
                EXPECT_EQ(got.text, a);
            } else {
                EXPECT_EQ(got.last, -1);
                EXPECT_EQ(got.error, EIO);
                EXPECT_EQ(got.again, -1);
                EXPECT_EQ(got.text, (a + b).substr(0, got.text.size()));
            }
        }
    }
}

// The compressed source failing anywhere, right at a member's end or after
// the last byte too, is a read error, not the end of the text.
TEST(GzipSource, FailingSourceIsAReadError) {
    const std::string a = fasta_like(20000, 4), b = ">b\nacgt\n";
    const std::string first = gzip(a), whole = first + gzip(b);
    for (std::size_t fail_at : {std::size_t{2}, std::size_t{10}, first.size() / 2, first.size(),
                                first.size() + 1, whole.size() - 1, whole.size()}) {
        for (const reading& r : {READINGS[0], READINGS[1], READINGS[2]}) {
            SCOPED_TRACE("failing at " + std::to_string(fail_at) + ", " + trace(r));
            const inflated got = inflate_all(whole, r, fail_at);
            EXPECT_EQ(got.last, -1);
            EXPECT_EQ(got.again, -1);
            EXPECT_EQ(got.text, (a + b).substr(0, got.text.size()));
        }
    }
}

}  // namespace
}  // namespace tandoscan
