// The conversion for processors with AVX2, 32 bytes at a time. The file is
// compiled for any processor, and each function that takes vector
// instructions says so in its target attribute, as in scan/kernels_avx2.cpp.
#include <cstddef>
#include <cstdint>

#include "input/conversion.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace tandoscan::fasta_conversion {

namespace {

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

// As convert_plain, 32 bytes at a time: a window of letters is stored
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
                __m128i group = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lowered + 8 * g));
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
    const converted rest = convert_plain(src + i, n - i, dst);
    return {i + rest.used, static_cast<std::size_t>(dst - out) + rest.kept};
}

// As count_n_plain, 32 bytes at a time: a compare, its mask and the bits
// set in it. (A plain loop's count widens every byte to 64 bits: on a
// chromosome, most of the reader's own time.)
__attribute__((target("avx2,popcnt"))) std::size_t count_n_avx2(const char* bases, std::size_t n) {
    const __m256i letter_n = _mm256_set1_epi8('n');
    std::size_t count = 0;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bases + i));
        count += static_cast<std::size_t>(__builtin_popcount(
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, letter_n)))));
    }
    return count + count_n_plain(bases + i, n - i);
}

}  // namespace

const conversion AVX2 = {"avx2", convert_avx2, count_n_avx2};

}  // namespace tandoscan::fasta_conversion

#endif
