// The scan's kernels, one file for each instruction set: kernels_plain.cpp
// for any processor, kernels_avx2.cpp for those with AVX2. scanner.cpp
// chooses a set once and calls nothing else; the helpers here are shared
// by the sets and compiled for any processor in each of them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "scan/scanner.h"

namespace tandoscan::scan_kernels {

// How the scan finds the repeats. Call a position i a match when
// dna[i] == dna[i + size] with i + size < bases. A repeat of n >= 2 copies
// at p is a run of (n - 1) * size matches from p. Scanning position by
// position, a test at p succeeds exactly when at least (min - 1) * size
// matches follow, and after a repeat the scan resumes one base past the
// first base of its last copy: inside the same run, closer than `size` to
// its end, where no further test can succeed. So each maximal run of at
// least need = (min - 1) * size matches yields exactly one repeat, at the
// run's first position, with 1 + run / size copies, and nothing else does.
//
// Three kernels find those runs. The plain one samples every need / 2-th
// position and walks out the runs from matching samples. With AVX2, short
// runs (need below BAND_NEED) are read off bit masks of the matches of 64
// positions at a time; long runs are looked for in bands of up to 32 unit
// sizes at once, on a grid of positions coarse enough for the band's
// smallest need, by one set of vector compares per grid position.

// The scan of whole records by one plan, set up once for them all: what a
// plan_scanner runs.
class record_scan {
public:
    virtual ~record_scan() = default;
    // find_repeats over the whole record, `hits` holding a list for every
    // size of the plan.
    virtual void scan(std::vector<hit_list>& hits, const char* dna, std::int64_t bases) = 0;
};

// One instruction set's kernels.
struct kernel_set {
    const char* name;
    // find_repeats, `hits` holding a list for every size of the plan.
    void (*find_repeats)(std::vector<hit_list>& hits, const char* dna, std::int64_t bases,
                         const scan_plan& plan, base_range range);
    // The scan of whole records by `plan`, which must outlive it.
    std::unique_ptr<record_scan> (*make_record_scan)(const scan_plan& plan);
};

// The plain kernels, for any processor.
extern const kernel_set PLAIN;
#if defined(__x86_64__)
// The kernels for processors with AVX2 (and POPCNT).
extern const kernel_set AVX2;
#endif

inline std::uint64_t load8(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline bool is_match(const char* dna, std::int64_t i, std::int64_t size) {
    return dna[i] == dna[i + size];
}

// First position >= i that is no match, or `last`. Reads at most 8 bytes
// past `last + size`, which the zero padding after the bases covers.
inline std::int64_t run_end(const char* dna, std::int64_t i, std::int64_t size, std::int64_t last) {
    while (i < last) {
        std::uint64_t diff = load8(dna + i) ^ load8(dna + i + size);
        if (diff != 0) return std::min(last, i + __builtin_ctzll(diff) / 8);
        i += 8;
    }
    return last;
}

// First position of the run of matches that ends just before `i`, going
// back no further than `floor`.
inline std::int64_t run_begin(const char* dna, std::int64_t i, std::int64_t size,
                              std::int64_t floor) {
    while (i - 8 >= floor) {
        std::uint64_t diff = load8(dna + i - 8) ^ load8(dna + i - 8 + size);
        if (diff != 0) return i - 8 + (63 - __builtin_clzll(diff)) / 8 + 1;
        i -= 8;
    }
    while (i > floor && is_match(dna, i - 1, size)) --i;
    return i;
}

// find_single_copies without the filter's marks.
std::int64_t single_copies(hit_list& out, const char* dna, std::int64_t bases, std::int64_t size,
                           std::int64_t from, std::size_t max_hits,
                           std::int64_t until = std::numeric_limits<std::int64_t>::max());

// Whether a repeat of `size` with `min` copies fits in `bases` bases.
inline bool fits(std::int64_t bases, std::int64_t size, std::int64_t min) {
    return size <= bases && min <= bases / size;
}

// Runs every kernel of every list over [from, to), all of them over one
// cache-sized block before the next.
template <typename... Lists>
void run_in_blocks(base_range range, Lists&... lists) {
    constexpr std::int64_t BLOCK = std::int64_t{1} << 16;
    for (std::int64_t x = range.from; x < range.to; x += BLOCK) {
        const std::int64_t limit = std::min(x + BLOCK, range.to);
        (..., [&] {
            for (auto& s : lists) s.advance(limit);
        }());
    }
    (..., [&] {
        for (auto& s : lists) s.finish();
    }());
}

}  // namespace tandoscan::scan_kernels
