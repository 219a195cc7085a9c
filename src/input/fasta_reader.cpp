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

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/cpu_features.h"
#include "base/text.h"

namespace tandoscan {

namespace {

constexpr std::size_t READ_SIZE = std::size_t{1} << 20;
// The most bases converted at once.
constexpr std::size_t CONVERT_PIECE = std::size_t{16} << 10;

// For every byte: its lower-case form when it is an ASCII letter, else 0.
constexpr std::array<char, 256> make_letter_table() {
    std::array<char, 256> table{};
    for (int c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] = static_cast<char>(c);
    for (int c = 'A'; c <= 'Z'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<char>(c - 'A' + 'a');
    return table;
}
constexpr std::array<char, 256> LETTER = make_letter_table();

// Off only in tests, so that the plain conversion runs on any machine.
std::atomic<bool> vector_kernels_allowed{true};

// What a conversion took: `used` bytes of the input, all of it or up to the
// first '>', and `kept` letters stored.
struct converted {
    std::size_t used;
    std::size_t kept;
};

// Stores the lower-case form of every letter of `src` up to its first '>'.
// `out` has room for n + 32 bytes.
converted convert_scalar(const char* src, std::size_t n, char* out) {
    std::size_t kept = 0;
    std::size_t i = 0;
    for (; i < n && src[i] != '>'; ++i) {
        char c = LETTER[static_cast<unsigned char>(src[i])];
        out[kept] = c;
        kept += c != 0;
    }
    return {i, kept};
}

#if defined(__x86_64__)
// For each 8-bit mask: the shuffle that packs the selected bytes of an
// 8-byte group to its front.
struct pack_table {
    alignas(16) std::uint8_t control[256][16];
    pack_table() {
        for (int m = 0; m < 256; ++m) {
            int k = 0;
            for (int b = 0; b < 8; ++b)
                if (m & (1 << b)) control[m][k++] = static_cast<std::uint8_t>(b);
            for (; k < 16; ++k) control[m][k] = 0x80;
        }
    }
};
const pack_table PACK;

// A 32-byte window with at most this many other bytes than letters is
// stored a run of letters at a time, one store for each run; one with more
// is packed by shuffles, 8 bytes at a time.
constexpr int RUN_LIMIT = 4;

// Lines of letters up to this long are taken a whole line at a time.
constexpr std::size_t LINE_LIMIT = 255;

constexpr std::size_t NONE = static_cast<std::size_t>(-1);

// A bit for each byte of `lower` (bytes with the case bit set) that is a
// letter.
__attribute__((target("avx2"))) inline std::uint32_t letters(__m256i lower) {
    const __m256i t = _mm256_sub_epi8(lower, _mm256_set1_epi8('a'));
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(25)), t)));
}

// As convert_scalar, 32 bytes at a time: a window of letters is stored
// whole, one with a few other bytes a run of letters at a time (the letters
// after each other byte loaded again from the byte after it), one with
// more packed by shuffles. Once two line breaks have closed a line of
// letters, the lines after it that are as long are taken a line at a time,
// their windows stored whole and the input moved on by the line and its
// break: the common case of a chromosome's lines, with no shuffles and no
// step that waits on the one before. The same pass looks for the '>'.
__attribute__((target("avx2,popcnt"))) converted convert_avx2(const char* src, std::size_t n,
                                                              char* out) {
    char* dst = out;
    const __m256i case_bit = _mm256_set1_epi8(0x20);
    const __m256i gt = _mm256_set1_epi8('>');
    std::size_t i = 0;
    // The line break that ends the last line seen, when all of that line
    // after it was letters (NONE otherwise).
    std::size_t line_break = NONE;
    alignas(32) char lowered[32];
    while (i + 32 <= n) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i lower = _mm256_or_si256(v, case_bit);
        std::uint32_t mask = letters(lower);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), lower);
        if (mask == ~0u) {
            dst += 32;
            i += 32;
            continue;
        }
        // A '>' ends the conversion: the window is cut before it.
        const auto gt_at =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, gt)));
        const std::size_t width = gt_at == 0 ? 32 : static_cast<std::size_t>(__builtin_ctz(gt_at));
        const std::uint32_t in_width = width < 32 ? (std::uint32_t{1} << width) - 1 : ~0u;
        mask &= in_width;
        std::uint32_t other = ~mask & in_width;
        const int dropped = __builtin_popcount(other);
        const std::size_t first = other != 0 ? static_cast<std::size_t>(__builtin_ctz(other)) : 0;
        if (dropped == 1 && width == 32 && src[i + first] == '\n') {
            const std::size_t line = i + first - line_break - 1;
            if (line_break != NONE && line <= LINE_LIMIT) {
                // The line's windows stored and their letters checked,
                // the last one's up to the byte after the line; what is
                // stored past the line is overwritten by the next.
                dst += first;
                i += first + 1;
                const std::size_t full = line / 32;  // windows of letters only
                const std::uint32_t end_bit = std::uint32_t{1} << (line % 32);
                const std::uint32_t end_look = end_bit | (end_bit - 1);
                while (i + 32 * (full + 1) <= n) {
                    bool whole = true;
                    for (std::size_t w = 0; w < full; ++w) {
                        __m256i part = _mm256_or_si256(
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 32 * w)),
                            case_bit);
                        whole &= letters(part) == ~0u;
                        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32 * w), part);
                    }
                    __m256i last = _mm256_or_si256(
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 32 * full)),
                        case_bit);
                    whole &= (~letters(last) & end_look) == end_bit;
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32 * full), last);
                    if (!whole || src[i + line] == '>') break;
                    dst += line;
                    i += line + 1;
                }
                line_break = i - 1;
                continue;
            }
            line_break = i + first;
        } else {
            line_break = NONE;
        }
        // A run's store reads up to 32 bytes past the window.
        if (dropped <= RUN_LIMIT && i + 64 <= n) {
            // The run after the j-th other byte, at k, goes to dst + k - j;
            // each store's bytes past its run are overwritten by the next.
            for (std::size_t j = 0; other != 0; ++j, other &= other - 1) {
                const auto k = static_cast<std::size_t>(__builtin_ctz(other));
                __m256i after =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + k + 1));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k - j),
                                    _mm256_or_si256(after, case_bit));
            }
            dst += width - static_cast<std::size_t>(dropped);
        } else {
            _mm256_store_si256(reinterpret_cast<__m256i*>(lowered), lower);
            for (int g = 0; g < 4; ++g) {
                unsigned m = (mask >> (8 * g)) & 0xffu;
                __m128i group =
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lowered + 8 * g));
                __m128i packed = _mm_shuffle_epi8(
                    group, _mm_load_si128(reinterpret_cast<const __m128i*>(PACK.control[m])));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), packed);
                dst += __builtin_popcount(m);
            }
        }
        if (width < 32) return {i + width, static_cast<std::size_t>(dst - out)};
        i += 32;
    }
    // The last bytes, fewer than a window.
    const converted rest = convert_scalar(src + i, n - i, dst);
    return {i + rest.used, static_cast<std::size_t>(dst - out) + rest.kept};
}

#endif

converted convert_letters(const char* src, std::size_t n, char* out) {
#if defined(__x86_64__)
    if (have_avx2() && vector_kernels_allowed.load(std::memory_order_relaxed))
        return convert_avx2(src, n, out);
#endif
    return convert_scalar(src, n, out);
}

// For every byte: whether it ends an ID (a blank, tab or other white
// space; the newline ends the line before).
constexpr std::array<bool, 256> make_space_table() {
    std::array<bool, 256> table{};
    for (unsigned char c : {' ', '\t', '\r', '\v', '\f'}) table[c] = true;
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
// piece of the block at a time: a short record's buffer stays small.
bool fasta_reader::read_bases(sequence_buffer& bases) {
    for (;;) {
        if (pos_ == end_ && !refill()) return !failed_;
        const char* start = block_.data() + pos_;
        const std::size_t avail = std::min(end_ - pos_, CONVERT_PIECE);
        char* out = bases.reserve_tail(avail + 32);
        const converted c = convert_letters(start, avail, out);
        bases.commit(c.kept);
        pos_ += c.used;
        if (c.used < avail) return true;
    }
}

read_status fasta_reader::read_fasta(sequence_record& record, std::string& log) {
    const read_status status = read_record(record, log);
    if (status == read_status::record) append_read_line(log, record.bases.size());
    return status;
}

// The line made whole first: one append for each record.
void fasta_reader::append_read_line(std::string& log, std::int64_t bases) {
    char line[READ_LINE_HEAD.size() + INT_CHARS + READ_LINE_TAIL.size()];
    char* p = put(put_int(put(line, READ_LINE_HEAD), bases), READ_LINE_TAIL);
    log.append(line, static_cast<std::size_t>(p - line));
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
    if (!read_header(record.name, record.id) || !read_bases(record.bases)) return read_status::read_error;
    record.bases.seal();
    return read_status::record;
}

namespace fasta_reader_testing {
void allow_vector_kernels(bool allow) {
    vector_kernels_allowed.store(allow, std::memory_order_relaxed);
}
}  // namespace fasta_reader_testing

}  // namespace tandoscan
