#include "input/fasta_reader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "base/cpu_features.h"
#include "input/conversion.h"

namespace tandoscan {

namespace {

constexpr std::size_t READ_SIZE = std::size_t{1} << 20;
// The most bases converted at once.
constexpr std::size_t CONVERT_PIECE = std::size_t{16} << 10;

// Off only in tests, so that the plain conversion runs on any machine.
std::atomic<bool> vector_kernels_allowed{true};

// The conversion this processor takes, chosen once: the vector one where it
// has it.
const fasta_conversion::conversion& processor_conversion() {
#if defined(__x86_64__)
    static const fasta_conversion::conversion& chosen =
        have_avx2() ? fasta_conversion::AVX2 : fasta_conversion::PLAIN;
    return chosen;
#else
    return fasta_conversion::PLAIN;
#endif
}

const fasta_conversion::conversion& current_conversion() {
    return vector_kernels_allowed.load(std::memory_order_relaxed) ? processor_conversion()
                                                                  : fasta_conversion::PLAIN;
}

// For every byte: whether it ends an ID (a blank, tab or other white
// space; the newline ends the line before).
constexpr std::array<bool, 256> make_space_table() {
    std::array<bool, 256> table{};
    for (char c : {' ', '\t', '\r', '\v', '\f'}) table[static_cast<unsigned char>(c)] = true;
    return table;
}
constexpr std::array<bool, 256> ENDS_ID = make_space_table();

// The length of the header's ID: up to its first blank, tab or other white
// space (the newline is not in `line`).
std::size_t id_length(const char* line, std::size_t n) {
    std::size_t i = 0;
    while (i < n && !ENDS_ID[static_cast<unsigned char>(line[i])]) ++i;
    return i;
}

// The name from the first `n` characters of the header line (NAME_CHARS + 1
// of them when the line is longer than NAME_CHARS): less a carriage return
// that ends the whole line, at most NAME_CHARS, ending at a zero byte as in
// C text.
void assign_name(std::string& name, const char* text, std::size_t n) {
    if (n <= NAME_CHARS && n > 0 && text[n - 1] == '\r') --n;
    n = std::min(n, NAME_CHARS);
    // The first zero byte, if any: a few bytes looked at without a call.
    std::size_t cut = n;
    for (std::size_t i = n; i-- > 0;)
        if (text[i] == '\0') cut = i;
    name.assign(text, cut);
}

}  // namespace

fasta_reader::fasta_reader(std::unique_ptr<input_source> source)
    : source_(std::move(source)), block_(READ_SIZE) {}

bool fasta_reader::refill() {
    if (at_end_ || failed_) return false;
    long got = 0;
    if (!opened_) {
        // The first read, made to tell gzip from plain text, holds the
        // first bytes of plain text.
        opened_ = true;
        source_ = open_input(std::move(source_), block_);
        if (!source_) {
            failed_ = true;
            return false;
        }
        got = static_cast<long>(block_.end() - block_.begin());
    }
    if (got == 0) got = block_.fill(*source_);
    if (got < 0) {
        failed_ = true;
        return false;
    }
    if (got == 0) {
        at_end_ = true;
        return false;
    }
    pos_ = block_.begin();
    end_ = block_.end();
    return true;
}

int fasta_reader::peek() {
    if (pos_ == end_ && !refill()) return failed_ ? -2 : -1;
    return static_cast<unsigned char>(block_.data()[pos_]);
}

// Consumes the header line through its newline, however long it is. The
// name becomes its first NAME_CHARS characters, less a carriage return that
// ends the line; the ID is the line up to its first blank, tab or other
// white space, whole (empty when IDs are not kept). When the input ends
// right after the '>', both are kept. A line within the block is taken
// where it is, without a copy.
bool fasta_reader::read_header(std::string& name, std::string& id) {
    if (pos_ == end_ && !refill()) return !failed_;
    const char* start = block_.data() + pos_;
    const std::size_t avail = end_ - pos_;
    const void* nl = std::memchr(start, '\n', avail);
    if (nl == nullptr) return read_split_header(name, id);
    const auto take = static_cast<std::size_t>(static_cast<const char*>(nl) - start);
    assign_name(name, start, std::min(take, NAME_CHARS + 1));
    id.assign(start, keep_ids_ ? id_length(start, take) : 0);
    pos_ += take + 1;
    return true;
}

// A header line that goes on past the bytes read: its name gathered in the
// reader's own string, the record's name changed only once the line is
// whole; its ID gathered into the record's, the only copy of it (nothing
// of the line past the name and the ID is kept).
bool fasta_reader::read_split_header(std::string& name, std::string& id) {
    name_text_.clear();
    id.clear();
    bool id_done = !keep_ids_;
    for (;;) {
        if (pos_ == end_ && !refill()) break;
        const char* start = block_.data() + pos_;
        const std::size_t avail = end_ - pos_;
        const void* nl = std::memchr(start, '\n', avail);
        const std::size_t take =
            nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : avail;
        if (name_text_.size() <= NAME_CHARS)
            name_text_.append(start, std::min(take, NAME_CHARS + 1 - name_text_.size()));
        if (!id_done) {
            const std::size_t n = id_length(start, take);
            id.append(start, n);
            id_done = n < take;
        }
        pos_ += take;
        if (nl) {
            ++pos_;
            break;
        }
    }
    if (failed_) return false;
    assign_name(name, name_text_.data(), name_text_.size());
    return true;
}

// Stores every ASCII letter, lower-cased, up to the next '>' or the end, a
// piece of the block at a time (a short record's buffer stays small),
// adding the `n` bases among them to `n_bases`.
bool fasta_reader::read_bases(sequence_buffer& bases, std::int64_t& n_bases) {
    const fasta_conversion::conversion& conversion = current_conversion();
    for (;;) {
        if (pos_ == end_ && !refill()) return !failed_;
        const char* start = block_.data() + pos_;
        const std::size_t avail = std::min(end_ - pos_, CONVERT_PIECE);
        char* out = bases.reserve_tail(avail + 32);
        const fasta_conversion::converted c = conversion.convert(start, avail, out);
        n_bases += static_cast<std::int64_t>(conversion.count_n(out, c.kept));
        bases.commit(c.kept);
        pos_ += c.used;
        if (c.used < avail) return true;
    }
}

read_status fasta_reader::read_record(sequence_record& record, std::string& log) {
    int first = peek();
    if (first == -2) return read_status::read_error;
    if (first == -1) {
        log += " End of Sequence file!\n";
        return read_status::end_of_file;
    }
    if (first != '>') {
        log += " base read =";
        log += static_cast<char>(first);
        log += ".\n";
        log += " FATAL ERROR: Sequence file NOT in FASTA format\n";
        return read_status::not_fasta;
    }
    ++pos_;
    record.bases.clear();
    record.n_bases = 0;
    if (!read_header(record.name, record.id) || !read_bases(record.bases, record.n_bases))
        return read_status::read_error;
    record.bases.seal();
    return read_status::record;
}

namespace fasta_reader_testing {
void allow_vector_kernels(bool allow) {
    vector_kernels_allowed.store(allow, std::memory_order_relaxed);
}

const char* conversion_in_use() { return current_conversion().name; }
}  // namespace fasta_reader_testing

}  // namespace tandoscan
