/*
 * Runs fasta_reader over texts held in memory and checks the result of each read_fasta call and
 * the exact log text. In read_all a memory_source cuts the text into reads and can fail at a
 * chosen byte, while one record and one log pass through all calls of a run, so a name left over
 * from an earlier call stays visible. The tests repeat their inputs for every entry of PIECINGS
 * and expect the same outcome, so results must not depend on where a read ends.
 */
#include "fasta_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "memory_source.h"

namespace tandoscan {
namespace {

using testing_support::memory_source;
using testing_support::NEVER;


// The ways of cutting the input into reads that every case is run with.
const std::vector<std::vector<std::size_t>> PIECINGS = {{0}, {1}, {1, 2, 3}, {7}, {64, 5}};

// What one read_fasta call left behind. Whole lists of these are compared at once, so a missing or
// extra call fails a test just as a wrong base does.
struct result {
    read_status status;
    std::string name;
    std::string bases;
    bool operator==(const result&) const = default;
};

std::ostream& operator<<(std::ostream& os, const result& r) {
    return os << "{" << static_cast<int>(r.status) << ", \"" << r.name << "\", \"" << r.bases
              << "\"}";
}

// Calls read_fasta until it returns anything but a record (at most 20
// times), collecting every result and the whole log.
std::vector<result> read_all(const std::string& text, const std::vector<std::size_t>& pieces,
                             std::string& log, std::size_t fail_at = NEVER,
                             const std::string& first_name = "old") {
    fasta_reader reader(std::make_unique<memory_source>(text, pieces, fail_at));
    sequence_record record;
    // The name is set beforehand so that the results tell whether a call touched it: an empty file
    // must still give "old".
    record.name = first_name;
    std::vector<result> results;
    // The limit keeps a reader that never reports an end from hanging the test.
    for (int i = 0; i < 20; ++i) {
        read_status s = reader.read_fasta(record, log);
        // Copied by size, not up to the first zero byte, so that a zero wrongly kept among the
        // bases would show.
        std::string bases(record.bases.data(), static_cast<std::size_t>(record.bases.size()));
        if (s == read_status::record) {
            // The bases are followed by zero bytes.
            for (std::size_t k = 0; k < sequence_buffer::PADDING; ++k)
                EXPECT_EQ(record.bases.data()[bases.size() + k], '\0');
        }
        // The name is kept for every status but the bases for a record alone, so the cases say
        // nothing of what the buffer holds after the end or an error.
        results.push_back({s, record.name, s == read_status::record ? bases : ""});
        if (s != read_status::record) break;
    }
    return results;
}

constexpr read_status REC = read_status::record;
constexpr read_status END = read_status::end_of_file;
constexpr read_status BAD = read_status::not_fasta;

std::string info(int n) { return " INFO: Program read " + std::to_string(n) + " bases \n"; }
const std::string AT_END = " End of Sequence file!\n";
// The refused character goes in as it is, so a blank first line puts a real newline inside the
// message.
std::string refused(char c) {
    return std::string(" base read =") + c + ".\n FATAL ERROR: Sequence file NOT in FASTA format\n";
}

// One input with one wanted result per call, the closing end_of_file or not_fasta included; log is
// the text of all the calls together.
struct reader_case {
    const char* what;
    std::string text;
    std::vector<result> want;
    std::string log;
};

TEST(FastaReader, Cases) {
    // The Q in place 31 is the first character beyond the 30 that a name keeps, so a name cut too
    // late would show it.
    const std::string h29(29, 'x'), h30(30, 'y'), h31 = std::string(30, 'z') + "Q";
    // The tail gives away a reader that stops early in the header: '>' would begin a second record
    // and ACGT would count as bases.
    const std::string huge_header = std::string(100000, 'G') + ">ACGT";
    std::string odd_bytes;  // every byte value but '>', four times over
    std::string odd_letters;
    for (int round = 0; round < 4; ++round)
        for (int c = 0; c < 256; ++c) {
            // A '>' begins a new record even in the middle of a line, which would split this one.
            if (c == '>') continue;
            odd_bytes.push_back(static_cast<char>(c));
            // Setting bit 0x20 lower-cases an ASCII letter: 'A' is 0x41 and 'a' is 0x61. The 52
            // letters over four rounds make 208 expected bases.
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                odd_letters.push_back(static_cast<char>(c | 0x20));
        }
    const std::vector<reader_case> cases = {
        {"empty file", "", {{END, "old", ""}}, AT_END},
        {"first line blank", "\n>a\nac\n", {{BAD, "old", ""}}, refused('\n')},
        {"begins with a letter", "acgt\n", {{BAD, "old", ""}}, refused('a')},
        {"begins with a blank", " >a\nac\n", {{BAD, "old", ""}}, refused(' ')},
        {"one record", ">chr7 test\nacacacac\n", {{REC, "chr7 test", "acacacac"}, {END, "chr7 test", ""}},
         info(8) + AT_END},
        {"header of 29 characters", ">" + h29 + "\nA\n", {{REC, h29, "a"}, {END, h29, ""}},
         info(1) + AT_END},
        {"header of 30 characters", ">" + h30 + "\nA\n", {{REC, h30, "a"}, {END, h30, ""}},
         info(1) + AT_END},
        {"header of 31 characters", ">" + h31 + "\nA\n",
         {{REC, h31.substr(0, 30), "a"}, {END, h31.substr(0, 30), ""}}, info(1) + AT_END},
        {"header of 100,000 characters is consumed whole", ">" + huge_header + "\nacgt\n",
         {{REC, std::string(30, 'G'), "acgt"}, {END, std::string(30, 'G'), ""}},
         info(4) + AT_END},
        {"empty header", ">\nac\n", {{REC, "", "ac"}, {END, "", ""}}, info(2) + AT_END},
        {"carriage-return line ends", ">chr1\r\nac\r\ngt\r\n",
         {{REC, "chr1", "acgt"}, {END, "chr1", ""}}, info(4) + AT_END},
        {"carriage return after 29 characters", ">" + h29 + "\r\nac\r\n",
         {{REC, h29, "ac"}, {END, h29, ""}}, info(2) + AT_END},
        {"carriage return after 30 characters", ">" + h30 + "\r\nac\r\n",
         {{REC, h30, "ac"}, {END, h30, ""}}, info(2) + AT_END},
        {"a header of a carriage return alone", ">\r\nac\n", {{REC, "", "ac"}, {END, "", ""}},
         info(2) + AT_END},
        {"a carriage return inside the header stays", ">a\rb\nac\n",
         {{REC, "a\rb", "ac"}, {END, "a\rb", ""}}, info(2) + AT_END},
        {"'>' inside the header line", ">a>b\nac\n", {{REC, "a>b", "ac"}, {END, "a>b", ""}},
         info(2) + AT_END},
        {"letters only, lower-cased", ">s\nACGT\nac-gt*NN 12\n",
         {{REC, "s", "acgtacgtnn"}, {END, "s", ""}}, info(10) + AT_END},
        {"every byte value", ">s\n" + odd_bytes + "\n", {{REC, "s", odd_letters}, {END, "s", ""}},
         info(static_cast<int>(odd_letters.size())) + AT_END},
        {"'>' in the middle of a sequence line", ">r1\nacg>r2 x\ntt\n",
         {{REC, "r1", "acg"}, {REC, "r2 x", "tt"}, {END, "r2 x", ""}},
         info(3) + info(2) + AT_END},
        {"two records", ">one\nAC\nGT\n>two\nttt\n",
         {{REC, "one", "acgt"}, {REC, "two", "ttt"}, {END, "two", ""}},
         info(4) + info(3) + AT_END},
        {"record without bases between two", ">a\n>b\n\n>c\nacg\n",
         {{REC, "a", ""}, {REC, "b", ""}, {REC, "c", "acg"}, {END, "c", ""}},
         info(0) + info(0) + info(3) + AT_END},
        {"no final newline", ">a\nac\nacgt", {{REC, "a", "acacgt"}, {END, "a", ""}},
         info(6) + AT_END},
        {"header without newline at the end", ">abc", {{REC, "abc", ""}, {END, "abc", ""}},
         info(0) + AT_END},
        {"file ending right after '>'", ">a\nac\n>",
         {{REC, "a", "ac"}, {REC, "a", ""}, {END, "a", ""}}, info(2) + info(0) + AT_END},
        {"a lone '>' keeps the earlier name", ">", {{REC, "old", ""}, {END, "old", ""}},
         info(0) + AT_END},
    };
    for (const reader_case& c : cases) {
        for (const auto& pieces : PIECINGS) {
            SCOPED_TRACE(std::string(c.what) + ", first piece " + std::to_string(pieces[0]));
            std::string log;
            EXPECT_EQ(read_all(c.text, pieces, log), c.want);
            EXPECT_EQ(log, c.log);
        }
    }
}

// Bases in chunks larger than any read, so that the conversion of long
// spans meets every byte at every alignment.
TEST(FastaReader, LongSequenceLines) {
    std::string text = ">long\n";
    std::string want;
    for (int i = 0; i < 20000; ++i) {
        const char c = "ACGTNacgtn"[i % 10];
        text.push_back(c);
        want.push_back(static_cast<char>(c | 0x20));
        // Line ends come every 61 bases and stray bytes every 997; both are primes, so they keep
        // shifting against the ten-letter pattern. None of these bytes is a letter, so want does
        // not grow.
        if (i % 61 == 60) text += "\r\n";
        if (i % 997 == 0) text += "12 *\x80\xff";
    }
    for (const auto& pieces : PIECINGS) {
        std::string log;
        std::vector<result> got = read_all(text, pieces, log);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0], (result{REC, "long", want}));
        EXPECT_EQ(log, info(20000) + AT_END);
    }
}

// Stops the input with an error after each possible number of bytes, from 0 to the full 36. At 36
// everything has arrived, yet the last status must still be read_error and not end_of_file.
TEST(FastaReader, ReadErrorIsNoEndOfFile) {
    const std::string text = ">first\nacgt\n>second record\nacgtacgt\n";
    // Fail after every prefix: at the start, in a header, in the bases, at
    // the '>' of the second record, right at the end.
    for (std::size_t fail_at = 0; fail_at <= text.size(); ++fail_at) {
        for (const auto& pieces : PIECINGS) {
            SCOPED_TRACE("fail after " + std::to_string(fail_at) + " bytes");
            std::string log;
            std::vector<result> got = read_all(text, pieces, log, fail_at);
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got.back().status, read_status::read_error);
            // This is 12. With 12 bytes the first record's text is all there, but nothing shows
            // that it has ended; with 13 the next '>' has arrived, and the record must come out
            // before the error.
            const std::size_t second = text.find(">second");
            // A record is complete only once the byte after it has been seen.
            if (fail_at > second) {
                ASSERT_GE(got.size(), 2u);
                EXPECT_EQ(got[0], (result{REC, "first", "acgt"}));
            }
            EXPECT_EQ(log.find(AT_END), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace tandoscan
