// Fuzz target: the FASTA reader on arbitrary bytes, handed over by a
// source in pieces of varying size, optionally failing at its end, plain
// or gzip-compressed.
//
// Input layout: byte 0 holds flags (bit 0: the source fails instead of
// ending; bit 1: large pieces; bit 2: the text goes in gzip-compressed,
// in one or two members; bit 3: with bit 2, the compressed stream is cut
// short), bytes 1 and 2 seed the piece sizes, the rest is the file.
// Every answer of the reader is compared with the plain model of
// fasta_model.h: outcome, name, bases and progress lines. Raw input that
// itself begins like gzip (1f 8b) is only held to the general promises.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <zlib.h>

#include "fasta_model.h"
#include "input/fasta_reader.h"
#include "sequence_support.h"

namespace {

using tandoscan::testing_support::read_fasta;

// Hands out `data` in pieces whose sizes follow a small generator; at the
// end it returns 0, or -1 when it is told to fail.
class piece_source final : public tandoscan::input_source {
public:
    piece_source(std::string_view data, std::uint32_t seed, std::size_t max_piece, bool fails)
        : data_(data), state_(seed | 1u), max_piece_(max_piece), fails_(fails) {}

    long read(char* buffer, std::size_t n) override {
        if (pos_ == data_.size()) {
            if (fails_) {
                errno = EIO;
                return -1;
            }
            return 0;
        }
        state_ = state_ * 1103515245u + 12345u;
        std::size_t piece = 1 + (state_ >> 8) % max_piece_;
        piece = std::min({piece, n, data_.size() - pos_});
        std::memcpy(buffer, data_.data() + pos_, piece);
        pos_ += piece;
        return static_cast<long>(piece);
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
    std::uint32_t state_;
    std::size_t max_piece_;
    bool fails_;
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fasta_reader invariant broken: %s\n", what);
    std::abort();
}

fuzzmodel::outcome as_model(tandoscan::read_status s) {
    switch (s) {
        case tandoscan::read_status::record: return fuzzmodel::outcome::record;
        case tandoscan::read_status::end_of_file: return fuzzmodel::outcome::end_of_file;
        case tandoscan::read_status::not_fasta: return fuzzmodel::outcome::not_fasta;
        case tandoscan::read_status::read_error: return fuzzmodel::outcome::read_error;
    }
    fail("unknown read_status");
}

// Reads every record of `source` and checks each answer against the model
// of `plain`, the bytes the source stands for. A compressed source (gzip)
// gets its own piece_source-like wrapper and passes its uncompressed text
// as `plain`.
void check_record(const tandoscan::sequence_record& record) {
    const char* bases = record.bases.data();
    const auto size = static_cast<std::size_t>(record.bases.size());
    for (std::size_t i = 0; i < size; ++i)
        if (bases[i] < 'a' || bases[i] > 'z') fail("a base that is no lower-case letter");
    for (std::size_t i = 0; i < tandoscan::sequence_buffer::PADDING; ++i)
        if (bases[size + i] != 0) fail("no zero padding after the last base");
    if (record.name.size() > tandoscan::NAME_CHARS) fail("name longer than 30");
    if (record.name.find_first_of(std::string_view("\n\0", 2)) != std::string::npos)
        fail("name holds a newline or a zero byte");
}

// Reads until the reader stops; `last` gets its final answer.
void read_through(std::unique_ptr<tandoscan::input_source> source, tandoscan::read_status& last) {
    tandoscan::fasta_reader reader(std::move(source));
    tandoscan::sequence_record record;
    for (;;) {
        std::string log;
        last = read_fasta(reader, record, log);
        if (last != tandoscan::read_status::record) return;
        check_record(record);
    }
}

void check_reader(std::unique_ptr<tandoscan::input_source> source, std::string_view plain,
                  bool fails) {
    const std::vector<fuzzmodel::model_record> want = fuzzmodel::model_read_all(plain, fails);
    tandoscan::fasta_reader reader(std::move(source));
    tandoscan::sequence_record record;
    for (std::size_t call = 0;; ++call) {
        if (call >= want.size()) fail("more answers than the model gives");
        const fuzzmodel::model_record& w = want[call];
        std::string log;
        tandoscan::read_status got = read_fasta(reader, record, log);
        // The reader looks at the first two bytes (for gzip) before anything
        // else: a source that fails within them fails the first call.
        if (fails && call == 0 && plain.size() < 2 && got == tandoscan::read_status::read_error)
            return;
        if (as_model(got) != w.what) {
            std::fprintf(stderr, "call %zu: reader %d, model %d\n", call, static_cast<int>(got),
                         static_cast<int>(w.what));
            fail("outcome differs from the model");
        }
        if (log != w.log) fail("progress lines differ from the model");
        if (got != tandoscan::read_status::record) {
            if (got == tandoscan::read_status::end_of_file) {
                // The end stays the end.
                std::string again;
                if (read_fasta(reader, record, again) != tandoscan::read_status::end_of_file)
                    fail("a second call after the end is not the end");
            }
            return;
        }
        check_record(record);
        if (std::string_view(record.bases.data(), static_cast<std::size_t>(record.bases.size())) !=
            w.bases)
            fail("bases differ from the model");
        if (record.name != w.name) fail("name differs from the model");
    }
}

// The text as a gzip stream: one member, or two cut at `split`.
// `first_member` gets the size of the first member.
std::string gzip(std::string_view text, std::size_t split, int level, std::size_t& first_member) {
    std::string out;
    auto member = [&](std::string_view part) {
        z_stream z{};
        if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            fail("deflateInit2");
        std::string buf(deflateBound(&z, static_cast<uLong>(part.size())) + 32, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
        z.avail_in = static_cast<uInt>(part.size());
        z.next_out = reinterpret_cast<Bytef*>(buf.data());
        z.avail_out = static_cast<uInt>(buf.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END) fail("deflate");
        out.append(buf.data(), z.total_out);
        deflateEnd(&z);
    };
    if (split > 0 && split < text.size()) {
        member(text.substr(0, split));
        first_member = out.size();
        member(text.substr(split));
    } else {
        member(text);
        first_member = out.size();
    }
    return out;
}

bool looks_gzip(std::string_view bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
           static_cast<unsigned char>(bytes[1]) == 0x8b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const bool fails = (data[0] & 1) != 0;
    // Mostly small pieces, which cut lines, headers and CRLF pairs apart;
    // now and then whole buffers.
    const std::size_t max_piece = (data[0] & 2) ? std::size_t{1} << 20 : 1 + data[1] % 17;
    const std::uint32_t seed = data[1] | (std::uint32_t{data[2]} << 8);
    std::string_view plain(reinterpret_cast<const char*>(data) + 3, size - 3);
    if ((data[0] & 4) == 0) {
        auto source = std::make_unique<piece_source>(plain, seed, max_piece, fails);
        if (!looks_gzip(plain)) {
            check_reader(std::move(source), plain, fails);
        } else {
            tandoscan::read_status last{};
            read_through(std::move(source), last);
        }
        return 0;
    }
    std::size_t first_member = 0;
    const std::string packed =
        gzip(plain, data[2] % 2 ? seed % (plain.size() + 1) : 0, data[1] % 10, first_member);
    if ((data[0] & 8) == 0) {
        check_reader(std::make_unique<piece_source>(packed, seed, max_piece, fails), plain, fails);
        return 0;
    }
    // A stream cut short is a read error once the reader gets there.
    const std::string_view cut = std::string_view(packed).substr(0, seed % packed.size());
    tandoscan::read_status last{};
    read_through(std::make_unique<piece_source>(cut, seed, max_piece, fails), last);
    // Unless the cut leaves no gzip at all, or falls between two members.
    if (cut.size() < 2 || cut.size() == first_member) return 0;
    if (last == tandoscan::read_status::not_fasta && !plain.empty() && plain[0] != '>') return 0;
    if (last != tandoscan::read_status::read_error)
        fail("a gzip stream cut short is not a read error");
    return 0;
}
