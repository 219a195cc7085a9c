#include "scanner.h"

#include <algorithm>
#include <cstring>

#include "cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tandoscan {

// How the scan finds the repeats. Call a position i a match when
// dna[i] == dna[i + size] with i + size < bases. A repeat of n >= 2 copies
// at p is a run of (n - 1) * size matches from p. Scanning position by
// position, a test at p succeeds exactly when at least (min - 1) * size
// matches follow, and after a repeat the scan resumes one base past the
// first base of its last copy: inside the same run, closer than `size` to
// its end, where no further test can succeed. So each maximal run of at
// least need = (min - 1) * size matches yields exactly one repeat, at the
// run's first position, with 1 + run / size copies, and nothing else does.
// Such a run covers a multiple of `need`, so only every need-th position
// has to be looked at; from a match there the run is walked out both ways.

namespace {

std::uint64_t load8(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool is_match(const char* dna, std::int64_t i, std::int64_t size) {
    return dna[i] == dna[i + size];
}

// First position >= i that is no match, or `last`. Reads at most 8 bytes
// past `last + size`, which the zero padding after the bases covers.
std::int64_t run_end(const char* dna, std::int64_t i, std::int64_t size, std::int64_t last) {
    while (i < last) {
        std::uint64_t diff = load8(dna + i) ^ load8(dna + i + size);
        if (diff != 0) return std::min(last, i + __builtin_ctzll(diff) / 8);
        i += 8;
    }
    return last;
}

// First position of the run of matches that ends just before `i`, going
// back no further than `floor`.
std::int64_t run_begin(const char* dna, std::int64_t i, std::int64_t size, std::int64_t floor) {
    while (i - 8 >= floor) {
        std::uint64_t diff = load8(dna + i - 8) ^ load8(dna + i - 8 + size);
        if (diff != 0) return i - 8 + (63 - __builtin_clzll(diff)) / 8 + 1;
        i -= 8;
    }
    while (i > floor && is_match(dna, i - 1, size)) --i;
    return i;
}

#if defined(__x86_64__)
// Bit b: position q + b is a match. Bits at or past `last` are clear.
__attribute__((target("avx2"), always_inline)) inline std::uint64_t match_mask_avx2(const char* dna, std::int64_t q,
                                                              std::int64_t size,
                                                              std::int64_t last) {
    if (q >= last) return 0;
    const char* a = dna + q;
    __m256i lo = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + size)));
    __m256i hi =
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 32)),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 32 + size)));
    std::uint64_t mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(lo)) |
                         (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))} << 32);
    if (last - q < 64) mask &= (std::uint64_t{1} << (last - q)) - 1;
    return mask;
}
#endif

// The scan of one size over [from, to), resumable so that many sizes can
// take turns over one cache-sized block. Positions are sampled every
// `stride_` = need / 2 bases: a run of at least `need` matches then covers
// two consecutive samples, so only a pair of matching samples is walked
// out. Samples are taken 64 at a time into a bit mask, without branches.
class run_sampler {
public:
    run_sampler(const char* dna, std::int64_t bases, std::int64_t size, std::int64_t min,
                std::int64_t from, std::int64_t to, hit_list& out)
        : dna_(dna), size_(size), need_((min - 1) * size), last_(bases - size), from_(from),
          to_(to), out_(out) {
        pair_ = need_ >= 2;
        stride_ = pair_ ? need_ / 2 : need_;
        next_ = (from + stride_ - 1) / stride_;
        skip_until_ = from;
#if defined(__x86_64__)
        dense_ = have_avx2() && need_ <= DENSE_NEED;
        if (dense_) next_ = from / 64 * 64;
#endif
    }

    // Looks at the samples below `limit` (and possibly some beyond it).
    void advance(std::int64_t limit) {
        limit = std::min(limit, last_);
#if defined(__x86_64__)
        if (dense_) {
            advance_dense(limit);
            return;
        }
#endif
        while (next_ * stride_ < limit) {
            const std::int64_t first = next_;
            std::uint64_t pairs = sample(first);
            next_ = first + 64;
            while (pairs != 0) {
                std::int64_t p = (first + __builtin_ctzll(pairs)) * stride_;
                pairs &= pairs - 1;
                if (p < skip_until_) continue;
                if (!walk(p)) return;
            }
            next_ = std::max(next_, (skip_until_ + stride_ - 1) / stride_);
        }
    }

    // Looks at every sample that a run beginning before `to` can cover.
    void finish() { advance(to_ + need_); }

private:
#if defined(__x86_64__)
    static constexpr std::int64_t DENSE_NEED = 16;

    // For short runs: the matches of 128 positions by vector compares, and
    // by shifts the positions that begin `need` matches in a row; `next_`
    // is then a position. Only the first positions of such runs are walked.
    __attribute__((target("avx2"))) void advance_dense(std::int64_t limit) {
        __extension__ using bits128 = unsigned __int128;
        std::int64_t have = -1;  // position whose mask `high` holds
        std::uint64_t high = 0;
        while (next_ < limit) {
            const std::int64_t q = next_;
            std::uint64_t low = have == q ? high : match_mask_avx2(dna_, q, size_, last_);
            high = match_mask_avx2(dna_, q + 64, size_, last_);
            have = q + 64;
            bits128 all = low | bits128{high} << 64;
            std::int64_t covered = 1;
            for (; covered * 2 <= need_; covered *= 2) all &= all >> covered;
            if (covered < need_) all &= all >> (need_ - covered);
            std::uint64_t starts = static_cast<std::uint64_t>(all) & ~(low << 1);
            next_ = q + 64;
            while (starts != 0) {
                std::int64_t p = q + __builtin_ctzll(starts);
                starts &= starts - 1;
                if (p < skip_until_) continue;
                if (!walk(p)) return;
            }
            next_ = std::max(next_, skip_until_ / 64 * 64);
        }
    }

    bool dense_ = false;
#endif

    // Bit t: samples first + t (and, when pairs are needed, first + t + 1)
    // are matches.
    std::uint64_t sample(std::int64_t first) const {
        std::uint64_t bits = 0;
        std::int64_t p = first * stride_;
        for (int t = 0; t < 64; ++t, p += stride_) {
            std::uint64_t hit = p < last_ && dna_[p] == dna_[p + size_];
            bits |= hit << t;
        }
        if (!pair_) return bits;
        std::uint64_t after = p < last_ && dna_[p] == dna_[p + size_];
        return bits & ((bits >> 1) | (after << 63));
    }

    // Walks out the run through the match at `p`; false once runs begin at
    // or after `to`, which later ranges own.
    bool walk(std::int64_t p) {
        std::int64_t begin = run_begin(dna_, p, size_, from_);
        std::int64_t end = run_end(dna_, p, size_, last_);
        if (begin >= to_) {
            next_ = last_;
            skip_until_ = last_;
            return false;
        }
        bool ours = begin == 0 || begin > from_ || !is_match(dna_, begin - 1, size_);
        if (ours && end - begin >= need_) out_.push_back({begin + 1, 1 + (end - begin) / size_});
        skip_until_ = end + 1;
        return true;
    }

    const char* dna_;
    std::int64_t size_, need_, last_, from_, to_;
    bool pair_;
    std::int64_t stride_;
    std::int64_t next_;        // index of the next sample to take
    std::int64_t skip_until_;  // positions below this were walked already
    hit_list& out_;
};

// With one copy required every position whose unit fits begins a repeat,
// except those inside a repeat just stored.
void scan_single_copies(hit_list& out, const char* dna, std::int64_t bases, std::int64_t size) {
    const std::int64_t last = bases - size;
    for (std::int64_t pos = 0; pos <= last;) {
        std::int64_t copies = 1 + (run_end(dna, pos, size, last) - pos) / size;
        out.push_back({pos + 1, copies});
        pos += (copies - 1) * size + 1;
    }
}

bool fits(std::int64_t bases, std::int64_t size, std::int64_t min) {
    return size <= bases && min <= bases / size;
}

}  // namespace

scan_plan scan_plan::uniform(std::int64_t lo, std::int64_t hi, std::int64_t min) {
    scan_plan plan{lo, {}};
    if (lo <= hi) plan.min_copies.assign(static_cast<std::size_t>(hi - lo + 1), min);
    return plan;
}

bool scan_plan::splits() const {
    return std::find(min_copies.begin(), min_copies.end(), 1) == min_copies.end();
}

void find_repeats(std::vector<hit_list>& hits, const char* dna, std::int64_t bases,
                  const scan_plan& plan, base_range range) {
    hits.resize(plan.sizes());
    std::vector<run_sampler> samplers;
    for (std::size_t slot = 0; slot < plan.sizes(); ++slot) {
        const std::int64_t size = plan.size_at(slot), min = plan.min_at(slot);
        if (!fits(bases, size, min)) continue;
        if (min == 1)
            scan_single_copies(hits[slot], dna, bases, size);
        else
            samplers.emplace_back(dna, bases, size, min, range.from, range.to, hits[slot]);
    }
    constexpr std::int64_t BLOCK = std::int64_t{1} << 16;
    for (std::int64_t x = range.from; x < range.to; x += BLOCK)
        for (run_sampler& s : samplers) s.advance(std::min(x + BLOCK, range.to));
    for (run_sampler& s : samplers) s.finish();
}

}  // namespace tandoscan
