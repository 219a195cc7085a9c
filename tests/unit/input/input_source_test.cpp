// The input layer under the FASTA reader: where reads land in memory, how
// gzip is told from plain text, how a gzip stream may end.
#include "input/input_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "input/fasta_reader.h"
#include "gzip_support.h"
#include "memory_source.h"
#include "sequence_support.h"

namespace tandoscan {
namespace {

constexpr std::size_t MIB = std::size_t{1} << 20;

using testing_support::gzip;
using testing_support::NEVER;
using testing_support::read_counts;
using testing_support::read_fasta;

// Serves `data` in pieces, counting the reads that land off their page
// offset.
std::unique_ptr<input_source> piece_source(std::string data, std::vector<std::size_t> pieces,
                                           read_counts& counts, std::size_t fail_at = NEVER) {
    return std::make_unique<testing_support::memory_source>(std::move(data), std::move(pieces),
                                                            fail_at, &counts);
}

struct record {
    std::string name;
    std::string bases;
    bool operator==(const record&) const = default;
};

std::ostream& operator<<(std::ostream& os, const record& r) {
    return os << "{\"" << r.name << "\", " << r.bases.size() << " bases \"" << r.bases.substr(0, 40)
              << "\"}";
}

struct outcome {
    std::vector<record> records;
    read_status last = read_status::record;
    std::string log;
};

outcome read_all(std::unique_ptr<input_source> source) {
    fasta_reader reader(std::move(source));
    sequence_record rec;
    outcome out;
    for (;;) {
        out.last = read_fasta(reader, rec, out.log);
        if (out.last != read_status::record) return out;
        out.records.push_back(
            {rec.name, std::string(rec.bases.data(), static_cast<std::size_t>(rec.bases.size()))});
    }
}

// Random records of `bases` bases each, in lines of 60, mixed case;
// `want` gets the records as the reader gives them.
std::string random_fasta(int records, std::size_t bases, std::vector<record>& want) {
    std::string text;
    std::uint64_t s = 0x9e3779b97f4a7c15u;
    for (int r = 0; r < records; ++r) {
        record rec{"rec" + std::to_string(r) + " random", ""};
        text += '>';
        text += rec.name;
        text += '\n';
        for (std::size_t i = 0; i < bases; ++i) {
            s = s * 6364136223846793005u + 1442695040888963407u;
            const char c = "acgtACGTnN"[(s >> 33) % 10];
            text.push_back(c);
            rec.bases.push_back(static_cast<char>(c | 0x20));
            if (i % 60 == 59) text.push_back('\n');
        }
        text.push_back('\n');
        want.push_back(std::move(rec));
    }
    return text;
}

// Whole reads, short reads of odd sizes, a first read of one byte.
const std::vector<std::vector<std::size_t>> PIECINGS = {
    {0}, {1, 0}, {1, 2, 4093, 0}, {65536 + 7, 3}};

std::string trace(const std::vector<std::size_t>& pieces) {
    std::string t = "pieces";
    for (std::size_t p : pieces) {
        t += ' ';
        t += std::to_string(p);
    }
    return t;
}

// Plain text over several blocks, and a gzip stream whose compressed bytes
// fill more than one block: every read of the input goes to the page offset
// of its stream offset, however short the reads before it, and the text
// comes out whole across the blocks' ends.
TEST(InputSource, ReadsLandAtThePageOffsetOfTheirStreamOffset) {
    std::vector<record> plain_want, gzip_want;
    const std::string plain = random_fasta(3, 1100000, plain_want);
    const std::string packed = gzip(random_fasta(2, 2600000, gzip_want));
    ASSERT_GT(plain.size(), 3 * MIB);
    ASSERT_GT(packed.size(), MIB + MIB / 4);
    for (const auto& pieces : PIECINGS) {
        SCOPED_TRACE(trace(pieces));
        for (bool compressed : {false, true}) {
            SCOPED_TRACE(compressed ? "gzip" : "plain");
            read_counts counts;
            outcome got = read_all(piece_source(compressed ? packed : plain, pieces, counts));
            EXPECT_EQ(got.last, read_status::end_of_file);
            EXPECT_EQ(got.records, compressed ? gzip_want : plain_want);
            EXPECT_GT(counts.reads, 2u);
            EXPECT_EQ(counts.misplaced, 0u) << "of " << counts.reads << " reads";
        }
    }
}

// The first two bytes decide, whether they come in one read or in two.
TEST(InputSource, GzipIsKnownByItsFirstTwoBytesHoweverTheyArrive) {
    const std::string text = ">g1\nacacacac\n>g2\nttttagagagag\n";
    const std::vector<record> both = {{"g1", "acacacac"}, {"g2", "ttttagagagag"}};
    const std::string refused =
        " base read =\x1f.\n FATAL ERROR: Sequence file NOT in FASTA format\n";
    struct detect_case {
        const char* what;
        std::string data;
        std::size_t fail_at;
        read_status last;
        std::vector<record> records;
    };
    const std::vector<detect_case> cases = {
        {"gzip", gzip(text), NEVER, read_status::end_of_file, both},
        {"1f alone", "\x1f", NEVER, read_status::not_fasta, {}},
        {"1f then not 8b", "\x1f>g1\nacacacac\n", NEVER, read_status::not_fasta, {}},
        {"8b 1f", "\x8b\x1f", NEVER, read_status::not_fasta, {}},
        {"plain text", text, NEVER, read_status::end_of_file, both},
        {"an error before the first byte", text, 0, read_status::read_error, {}},
        {"an error after 1f", gzip(text), 1, read_status::read_error, {}},
        {"an error after '>'", text, 1, read_status::read_error, {}},
    };
    for (const detect_case& c : cases) {
        for (const std::vector<std::size_t>& pieces :
             std::vector<std::vector<std::size_t>>{{0}, {1}, {1, 0}}) {
            SCOPED_TRACE(std::string(c.what) + ", " + trace(pieces));
            read_counts counts;
            outcome got = read_all(piece_source(c.data, pieces, counts, c.fail_at));
            EXPECT_EQ(got.last, c.last);
            EXPECT_EQ(got.records, c.records);
            if (c.last == read_status::not_fasta) {
                if (c.data[0] == '\x1f') {
                    EXPECT_EQ(got.log, refused);
                } else {
                    EXPECT_NE(got.log.find("NOT in FASTA format"), std::string::npos);
                }
            }
        }
    }
}

// What may follow a gzip stream's last member: zero bytes, as many as
// there are, also across the end of a read block (tape and tar padding).
// Anything else after them is a read error, and the record that was still
// open is lost, as with any damaged stream.
TEST(GzipSource, ZeroPaddingAfterTheLastMember) {
    const std::string text = ">g1\nacacacac\n>g2\nttttagagagag\n";
    const std::string member = gzip(text);
    const std::string empty_member = gzip("");
    auto zeros = [](std::size_t n) { return std::string(n, '\0'); };
    // Zeros that fill the first block exactly, and zeros past its end.
    const std::size_t to_block_end = MIB - member.size();
    const std::vector<record> both = {{"g1", "acacacac"}, {"g2", "ttttagagagag"}};
    const std::vector<record> first = {{"g1", "acacacac"}};
    const std::vector<record> twice = {both[0], both[1], both[0], both[1]};
    constexpr read_status END = read_status::end_of_file;
    constexpr read_status ERR = read_status::read_error;
    struct padding_case {
        const char* what;
        std::string data;
        read_status last;
        std::vector<record> records;
    };
    const std::vector<padding_case> cases = {
        {"one zero byte", member + zeros(1), END, both},
        {"a few zero bytes", member + zeros(7), END, both},
        {"zeros to the end of the first block", member + zeros(to_block_end), END, both},
        {"zeros one past the end of the first block", member + zeros(to_block_end + 1), END, both},
        {"zeros over several blocks", member + zeros(2 * MIB + 12345), END, both},
        {"zeros after two members", member + member + zeros(512), END, twice},
        {"zeros after an empty last member (BGZF)", member + empty_member + zeros(100), END, both},
        {"zeros, then garbage", member + zeros(7) + "junk", ERR, first},
        {"zeros, then one more zero-free byte", member + zeros(7) + "\x01", ERR, first},
        {"zeros past the first block, then garbage", member + zeros(to_block_end + 5) + "x", ERR,
         first},
        {"zeros, then a member, as gzip also refuses", member + zeros(3) + member, ERR, first},
        {"garbage, then zeros", member + "x" + zeros(10), ERR, first},
        {"half a member header after zeros", member + zeros(4) + "\x1f", ERR, first},
        {"a zero byte inside a member's header is no padding", member + std::string("\x1f\0", 2),
         ERR, first},
    };
    for (const padding_case& c : cases) {
        for (const auto& pieces : PIECINGS) {
            SCOPED_TRACE(std::string(c.what) + ", " + trace(pieces));
            read_counts counts;
            outcome got = read_all(piece_source(c.data, pieces, counts));
            EXPECT_EQ(got.last, c.last);
            EXPECT_EQ(got.records, c.records);
        }
    }
}

}  // namespace
}  // namespace tandoscan
