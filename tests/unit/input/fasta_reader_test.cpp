#include "input/fasta_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/cpu_features.h"
#include "memory_source.h"
#include "sequence_support.h"

namespace tandoscan {
namespace {

using testing_support::memory_source;
using testing_support::NEVER;
using testing_support::read_fasta;

// The ways of cutting the input into reads that every case is run with.
const std::vector<std::vector<std::size_t>> PIECINGS = {{0}, {1}, {1, 2, 3}, {7}, {64, 5}};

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

// Calls read_fasta until it returns anything but a record (at most `most`
// times), collecting every result and the whole log.
std::vector<result> read_all(const std::string& text, const std::vector<std::size_t>& pieces,
                             std::string& log, std::size_t fail_at = NEVER,
                             const std::string& first_name = "old", int most = 20) {
    fasta_reader reader(std::make_unique<memory_source>(text, pieces, fail_at));
    sequence_record record;
    record.name = first_name;
    std::vector<result> results;
    for (int i = 0; i < most; ++i) {
        read_status s = read_fasta(reader, record, log);
        std::string bases(record.bases.data(), static_cast<std::size_t>(record.bases.size()));
        if (s == read_status::record) {
            // The bases are followed by zero bytes.
            for (std::size_t k = 0; k < sequence_buffer::PADDING; ++k)
                EXPECT_EQ(record.bases.data()[bases.size() + k], '\0');
            // Its `n` bases are counted, in every case, piecing and
            // conversion.
            EXPECT_EQ(record.n_bases, std::count(bases.begin(), bases.end(), 'n')) << record.name;
        }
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
std::string refused(char c) {
    return std::string(" base read =") + c + ".\n FATAL ERROR: Sequence file NOT in FASTA format\n";
}

struct reader_case {
    const char* what;
    std::string text;
    std::vector<result> want;
    std::string log;
};

TEST(FastaReader, Cases) {
    const std::string h29(29, 'x'), h30(30, 'y'), h31 = std::string(30, 'z') + "Q";
    const std::string huge_header = std::string(100000, 'G') + ">ACGT";
    std::string odd_bytes;  // every byte value but '>', four times over
    std::string odd_letters;
    for (int round = 0; round < 4; ++round)
        for (int c = 0; c < 256; ++c) {
            if (c == '>') continue;
            odd_bytes.push_back(static_cast<char>(c));
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                odd_letters.push_back(static_cast<char>(c | 0x20));
        }
    const std::vector<reader_case> cases = {
        {"empty file", "", {{END, "old", ""}}, AT_END},
        {"first line blank", "\n>a\nac\n", {{BAD, "old", ""}}, refused('\n')},
        {"begins with a letter", "acgt\n", {{BAD, "old", ""}}, refused('a')},
        {"begins with a blank", " >a\nac\n", {{BAD, "old", ""}}, refused(' ')},
        {"one record",
         ">chr7 test\nacacacac\n",
         {{REC, "chr7 test", "acacacac"}, {END, "chr7 test", ""}},
         info(8) + AT_END},
        {"header of 29 characters",
         ">" + h29 + "\nA\n",
         {{REC, h29, "a"}, {END, h29, ""}},
         info(1) + AT_END},
        {"header of 30 characters",
         ">" + h30 + "\nA\n",
         {{REC, h30, "a"}, {END, h30, ""}},
         info(1) + AT_END},
        {"header of 31 characters",
         ">" + h31 + "\nA\n",
         {{REC, h31.substr(0, 30), "a"}, {END, h31.substr(0, 30), ""}},
         info(1) + AT_END},
        {"header of 100,000 characters is consumed whole",
         ">" + huge_header + "\nacgt\n",
         {{REC, std::string(30, 'G'), "acgt"}, {END, std::string(30, 'G'), ""}},
         info(4) + AT_END},
        {"empty header", ">\nac\n", {{REC, "", "ac"}, {END, "", ""}}, info(2) + AT_END},
        {"carriage-return line ends",
         ">chr1\r\nac\r\ngt\r\n",
         {{REC, "chr1", "acgt"}, {END, "chr1", ""}},
         info(4) + AT_END},
        {"carriage return after 29 characters",
         ">" + h29 + "\r\nac\r\n",
         {{REC, h29, "ac"}, {END, h29, ""}},
         info(2) + AT_END},
        {"carriage return after 30 characters",
         ">" + h30 + "\r\nac\r\n",
         {{REC, h30, "ac"}, {END, h30, ""}},
         info(2) + AT_END},
        {"a header of a carriage return alone",
         ">\r\nac\n",
         {{REC, "", "ac"}, {END, "", ""}},
         info(2) + AT_END},
        {"a carriage return inside the header stays",
         ">a\rb\nac\n",
         {{REC, "a\rb", "ac"}, {END, "a\rb", ""}},
         info(2) + AT_END},
        {"'>' inside the header line",
         ">a>b\nac\n",
         {{REC, "a>b", "ac"}, {END, "a>b", ""}},
         info(2) + AT_END},
        {"letters only, lower-cased",
         ">s\nACGT\nac-gt*NN 12\n",
         {{REC, "s", "acgtacgtnn"}, {END, "s", ""}},
         info(10) + AT_END},
        {"every byte value",
         ">s\n" + odd_bytes + "\n",
         {{REC, "s", odd_letters}, {END, "s", ""}},
         info(static_cast<int>(odd_letters.size())) + AT_END},
        {"'>' in the middle of a sequence line",
         ">r1\nacg>r2 x\ntt\n",
         {{REC, "r1", "acg"}, {REC, "r2 x", "tt"}, {END, "r2 x", ""}},
         info(3) + info(2) + AT_END},
        {"two records",
         ">one\nAC\nGT\n>two\nttt\n",
         {{REC, "one", "acgt"}, {REC, "two", "ttt"}, {END, "two", ""}},
         info(4) + info(3) + AT_END},
        {"record without bases between two",
         ">a\n>b\n\n>c\nacg\n",
         {{REC, "a", ""}, {REC, "b", ""}, {REC, "c", "acg"}, {END, "c", ""}},
         info(0) + info(0) + info(3) + AT_END},
        {"no final newline",
         ">a\nac\nacgt",
         {{REC, "a", "acacgt"}, {END, "a", ""}},
         info(6) + AT_END},
        {"header without newline at the end",
         ">abc",
         {{REC, "abc", ""}, {END, "abc", ""}},
         info(0) + AT_END},
        {"file ending right after '>'",
         ">a\nac\n>",
         {{REC, "a", "ac"}, {REC, "a", ""}, {END, "a", ""}},
         info(2) + info(0) + AT_END},
        {"a lone '>' keeps the earlier name",
         ">",
         {{REC, "old", ""}, {END, "old", ""}},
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

// Random records, read with the vector conversion and with the plain loop:
// lines of every length from one byte to several windows, ending in LF or
// CRLF, runs of letters broken by every other byte value but '>' one to
// many at a time, records ending anywhere, '>' right after a line's last
// letter.
TEST(FastaReader, ConversionOfRandomRecords) {
    struct restore {
        ~restore() { fasta_reader_testing::allow_vector_kernels(true); }
    } restore_vector;
    std::mt19937 rng(20240617);
    auto below = [&rng](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    std::string text;
    std::vector<result> want;
    for (int r = 0; r < 400; ++r) {
        const std::string name = std::to_string(r);
        text += '>';
        text += name;
        text += below(4) == 0 ? "\r\n" : "\n";
        const std::size_t line = below(3) == 0 ? 60 + below(2) : 1 + below(300);
        const bool crlf = below(4) == 0;
        const std::size_t noise = below(3) == 0 ? 0 : 1 + below(40);  // one byte in about
        std::string bases;
        const std::size_t length = below(8) == 0   ? below(4)
                                   : below(3) == 0 ? line * below(12)  // ends with a whole line
                                                   : below(700);
        for (std::size_t i = 0; i < length; ++i) {
            char c = "ACGTNacgtn"[below(10)];
            if (noise != 0 && below(noise) == 0) {
                do c = static_cast<char>(below(256));
                while (c == '>');
            }
            text.push_back(c);
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                bases.push_back(static_cast<char>(c | 0x20));
            if (i % line == line - 1) text += crlf ? "\r\n" : "\n";
        }
        // The next '>' right after a line's last letter, now and then.
        if (below(3) == 0 && length > 0 && text.back() == '\n') {
            text.pop_back();
            if (!text.empty() && text.back() == '\r') text.pop_back();
        }
        want.push_back({REC, name, bases});
    }
    want.push_back({END, want.back().name, ""});
    for (bool vector : {false, true}) {
        fasta_reader_testing::allow_vector_kernels(vector);
        for (const auto& pieces : PIECINGS) {
            SCOPED_TRACE(std::string(vector ? "vector" : "plain") + ", first piece " +
                         std::to_string(pieces[0]));
            std::string log;
            std::vector<result> got = read_all(text, pieces, log, NEVER, "old", 1000);
            EXPECT_EQ(got, want);
        }
    }
}

// The reader takes the AVX2 conversion wherever the processor has it, and
// the plain one when the vector kernels are kept out: a reader stuck on
// the plain one reads the same and is only slower, and one that kept the
// vector conversion when told not to would leave the test above comparing
// it with itself.
TEST(FastaReader, ConversionChosenForTheProcessor) {
    struct restore {
        ~restore() { fasta_reader_testing::allow_vector_kernels(true); }
    } restore_vector;
    const std::string vector = have_avx2() ? "avx2" : "plain";
    for (bool allow : {true, false, true}) {
        fasta_reader_testing::allow_vector_kernels(allow);
        EXPECT_EQ(fasta_reader_testing::conversion_in_use(), allow ? vector : "plain")
            << "allowed " << allow;
    }
}

// Inputs of several blocks, whose record ends and line breaks fall on a
// block's edge (1 MiB, the reader's block), just before it and just after.
TEST(FastaReader, EdgesOfTheBlock) {
    constexpr std::size_t BLOCK = std::size_t{1} << 20;
    for (std::size_t shift = 0; shift < 6; ++shift) {
        // The first record's bases end `shift` bytes before the edge.
        const std::string head = ">first\n";
        const std::size_t letters = BLOCK - head.size() - shift;
        std::string text = head;
        std::string bases;
        for (std::size_t i = 0; i < letters; ++i) {
            const char c = "ACGT"[i % 4];
            text.push_back(c);
            bases.push_back(static_cast<char>(c | 0x20));
        }
        text += ">second one\n";
        // The second header's line break, or a line break of its bases, at
        // the next edge.
        std::string second;
        while (text.size() < 2 * BLOCK - shift) {
            text.push_back('g');
            second.push_back('g');
            if (text.size() % 61 == 0) text.push_back('\n');
        }
        text += "\n>" + std::string(50, 'h') + "\nTT";
        const std::vector<result> want = {{REC, "first", bases},
                                          {REC, "second one", second},
                                          {REC, std::string(30, 'h'), "tt"},
                                          {END, std::string(30, 'h'), ""}};
        for (const std::vector<std::size_t>& pieces :
             {std::vector<std::size_t>{0}, std::vector<std::size_t>{BLOCK - 3, 5}}) {
            SCOPED_TRACE("shift " + std::to_string(shift));
            std::string log;
            EXPECT_EQ(read_all(text, pieces, log), want);
        }
    }
}

struct header_case {
    const char* what;
    std::string line;  // the header line, '>' and newline left out
    std::string name;
    std::string id;
};

// The name and ID of a header, whether its line ends with a newline, with
// bases after it, or with the input; the line cut into reads every way.
TEST(FastaReader, HeaderNameAndId) {
    const std::string x29(29, 'x'), x30(30, 'x'), x31(31, 'x');
    const std::string long_id(5000, 'I');
    const std::vector<header_case> cases = {
        {"name and description", "chr7 some text", "chr7 some text", "chr7"},
        {"tab ends the ID", "chr7\tx", "chr7\tx", "chr7"},
        {"vertical tab and form feed end the ID", "a\vb\fc", "a\vb\fc", "a"},
        {"the first blank ends the ID", "  lead", "  lead", ""},
        {"carriage return that ends a short line", "chr1\r", "chr1", "chr1"},
        {"carriage return as the 30th character", x29 + "\r", x29, x29},
        {"carriage return as the 31st character", x30 + "\r", x30, x30},
        {"carriage return after 31 characters", x31 + "\r", x30, x31},
        {"two carriage returns", "ab\r\r", "ab\r", "ab"},
        {"carriage return inside", "ab\rcd", "ab\rcd", "ab"},
        {"a zero byte ends the name, not the ID", std::string("ab\0cd e", 7), "ab",
         std::string("ab\0cd", 5)},
        {"a zero byte first", std::string("\0abc", 4), "", std::string("\0abc", 4)},
        {"a zero byte after 30 characters", x30 + std::string("\0z", 2), x30,
         x30 + std::string("\0z", 2)},
        {"zero byte and a carriage return that ends the line", std::string("a\0b\r", 4), "a",
         std::string("a\0b", 3)},
        {"high bytes are kept", "\x80\xff\xc3\xa9 x", "\x80\xff\xc3\xa9 x", "\x80\xff\xc3\xa9"},
        {"30 characters", x30, x30, x30},
        {"31 characters", x31, x30, x31},
        {"an ID longer than any read", long_id + " tail", std::string(30, 'I'), long_id},
        {"'>' inside", "a>b c", "a>b c", "a>b"},
        {"empty", "", "", ""},
    };
    for (const header_case& c : cases) {
        for (const std::string& after :
             {std::string("\nacgt\n"), std::string("\n"), std::string("")}) {
            for (const auto& pieces : PIECINGS) {
                SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(after.size()) +
                             " bytes after, first piece " + std::to_string(pieces[0]));
                fasta_reader reader(std::make_unique<memory_source>(">" + c.line + after, pieces));
                sequence_record record;
                std::string log;
                ASSERT_EQ(read_fasta(reader, record, log), read_status::record);
                EXPECT_EQ(record.name, c.name);
                EXPECT_EQ(record.id, c.id);
            }
        }
    }
}

// The name and ID a record leaves behind are replaced whole, and kept when
// the input ends right after a '>'.
TEST(FastaReader, HeaderReplacesTheLastOne) {
    const std::string text = ">" + std::string(40, 'L') + " long description\nac\n>s\nac\n>";
    for (const auto& pieces : PIECINGS) {
        fasta_reader reader(std::make_unique<memory_source>(text, pieces));
        sequence_record record;
        std::string log;
        ASSERT_EQ(read_fasta(reader, record, log), read_status::record);
        EXPECT_EQ(record.id, std::string(40, 'L'));
        ASSERT_EQ(read_fasta(reader, record, log), read_status::record);
        EXPECT_EQ(record.name, "s");
        EXPECT_EQ(record.id, "s");
        ASSERT_EQ(read_fasta(reader, record, log), read_status::record);
        EXPECT_EQ(record.name, "s");
        EXPECT_EQ(record.id, "s");
        EXPECT_EQ(record.bases.size(), 0);
    }
}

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
