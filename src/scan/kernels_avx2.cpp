// The kernels for processors with AVX2: the dense kernel for short runs,
// the band kernel for long ones, and the scan of whole short records.
// The file is compiled for any processor, and each function that takes
// vector instructions says so in its target attribute: flags for the whole
// file would compile for AVX2 the library code it instantiates too (the
// growth of the hit lists, say), which the linker may then keep for the
// whole program, for processors without AVX2 as well.
#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

#include "scan/kernels.h"
#include "scan/scanner.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace tandoscan::scan_kernels {

namespace {

// Below this need, the vector scan takes every position; from it on, it
// takes grid positions for many sizes at once.
constexpr std::int64_t BAND_NEED = 16;
// Records this short take the dense kernel for needs up to 127 as well.
constexpr std::int64_t SHORT_RECORD = 512;

// Bit b: position q + b is a match. Bits at or past `last` are clear.
__attribute__((target("avx2"), always_inline)) inline std::uint64_t match_mask_avx2(
    const char* dna, std::int64_t q, std::int64_t size, std::int64_t last) {
    if (q >= last) return 0;
    const char* a = dna + q;
    __m256i lo = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + size)));
    __m256i hi =
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 32)),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 32 + size)));
    std::uint64_t mask =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(lo)) |
        (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))} << 32);
    if (last - q < 64) mask &= (std::uint64_t{1} << (last - q)) - 1;
    return mask;
}

// run_end, 64 positions a step.
__attribute__((target("avx2"))) std::int64_t run_end_avx2(const char* dna, std::int64_t i,
                                                          std::int64_t size, std::int64_t last) {
    for (; i < last; i += 64) {
        const std::uint64_t mask = match_mask_avx2(dna, i, size, last);
        if (mask != ~std::uint64_t{0}) return i + __builtin_ctzll(~mask);
    }
    return last;
}

// run_begin, 64 positions a step while they lie at or after `floor`.
__attribute__((target("avx2"))) std::int64_t run_begin_avx2(const char* dna, std::int64_t i,
                                                            std::int64_t size, std::int64_t floor) {
    for (; i - 64 >= floor; i -= 64) {
        const std::uint64_t mask = match_mask_avx2(dna, i - 64, size, i);
        if (mask != ~std::uint64_t{0}) return i - __builtin_clzll(~mask);
    }
    return run_begin(dna, i, size, floor);
}

// Quotients by one unit size: a multiplication for run lengths below
// 2^32, where ceil(2^64 / size) gives every quotient exactly.
class unit_divider {
public:
    unit_divider() = default;
    explicit unit_divider(std::int64_t size)
        : size_(size), inverse_(~std::uint64_t{0} / static_cast<std::uint64_t>(size) + 1) {}

    std::int64_t operator()(std::int64_t n) const {
        __extension__ using bits128 = unsigned __int128;
        if (size_ == 1) return n;
        if (n >> 32 != 0) return n / size_;
        return static_cast<std::int64_t>((bits128{static_cast<std::uint64_t>(n)} * inverse_) >> 64);
    }

private:
    std::int64_t size_ = 1;
    std::uint64_t inverse_ = 0;
};

// The vector kernel for short runs: one size over [from, to), the matches
// of 64 positions at a time as a bit mask, from which the runs are read
// off without walking. A run that reaches the top of a mask stays open
// and ends in a later mask; the runs inside one mask that are long enough
// are those that survive need - 1 shifts of the mask onto itself.
class dense_scan {
public:
    dense_scan(const char* dna, std::int64_t bases, std::int64_t size, std::int64_t min,
               base_range range, hit_list& out)
        : dna_(dna),
          size_(size),
          need_((min - 1) * size),
          last_(bases - size),
          to_(std::min(range.to, last_)),
          next_(range.from),
          divide_(size),
          out_(out) {
        // A run through the position before `from` began in an earlier
        // range, which owns it.
        const bool inherited =
            range.from > 0 && range.from < to_ && is_match(dna, range.from - 1, size);
        open_ = inherited ? NOT_OURS : range.from;
    }

    // Takes the masks of the positions below `limit` (the last may reach
    // beyond it).
    __attribute__((target("avx2"))) void advance(std::int64_t limit) {
        limit = std::min(limit, to_);
        for (; next_ < limit; next_ += 64) take(match_mask_avx2(dna_, next_, size_, last_), next_);
    }

    // The run still open after the last mask goes on past it.
    __attribute__((target("avx2"))) void finish() {
        advance(to_);
        if (open_ < next_) keep(open_, run_end_avx2(dna_, next_, size_, last_));
    }

private:
    // `open_` when the run open at the start of the range is not ours.
    static constexpr std::int64_t NOT_OURS = std::numeric_limits<std::int64_t>::max() / 2;

    // The matches at i .. i + 63 as bit mask `m`.
    void take(std::uint64_t m, std::int64_t i) {
        if (m == ~std::uint64_t{0}) return;  // the open run goes on
        // The ones at the bottom end the open run (which, when nothing was
        // open, begins at i).
        keep(open_, i + __builtin_ctzll(~m));
        std::uint64_t inside = m & (m + 1);
        // The ones at the top open the next run; open_ = i + 64 when there
        // are none, so that it begins at the next mask's first position.
        const int top = __builtin_clzll(~inside);
        open_ = i + 64 - top;
        inside &= ~std::uint64_t{0} >> top;
        // Runs entirely inside the mask: the first position of each that
        // has `need` matches in a row.
        std::uint64_t long_enough = inside;
        std::int64_t covered = 1;
        for (; covered * 2 <= need_; covered *= 2) long_enough &= long_enough >> covered;
        if (covered < need_) long_enough &= long_enough >> (need_ - covered);
        for (std::uint64_t starts = long_enough & ~(long_enough << 1); starts != 0;
             starts &= starts - 1) {
            const int at = __builtin_ctzll(starts);
            keep(i + at, i + at + __builtin_ctzll(~(inside >> at)));
        }
    }

    // Stores the maximal run [begin, end) if it makes a repeat of ours.
    void keep(std::int64_t begin, std::int64_t end) {
        if (end - begin >= need_ && begin < to_)
            out_.push_back({begin + 1, 1 + divide_(end - begin)});
    }

    const char* dna_;
    std::int64_t size_, need_, last_, to_;
    std::int64_t next_;  // first position of the next mask
    std::int64_t open_;  // first position of the run open at next_
    unit_divider divide_;
    hit_list& out_;
};

// Records this short are scanned whole, each size from the matches of all
// of its positions as one 128-bit mask.
constexpr std::int64_t SHORT_MASK = 128;

__extension__ using bits128 = unsigned __int128;

inline int ctz128(bits128 v) {
    const auto low = static_cast<std::uint64_t>(v);
    return low != 0 ? __builtin_ctzll(low)
                    : 64 + __builtin_ctzll(static_cast<std::uint64_t>(v >> 64));
}

// The dense kernel over a whole record of at most SHORT_MASK bases, four
// sizes at a time: each size's runs all lie in one 128-bit mask (its low
// and high words in one lane of two vectors), the runs long enough are
// those that survive need - 1 shifts of the mask onto itself, and the
// shifts of every lane are made at once, each lane by its own amounts.
// The sizes, their groups and shifts are made once for a plan.
class short_plan {
public:
    bool made_for(const scan_plan& plan) const {
        return made_ && size_lo_ == plan.size_lo && min_copies_ == plan.min_copies;
    }

    void make(const scan_plan& plan) {
        made_ = true;
        size_lo_ = plan.size_lo;
        min_copies_ = plan.min_copies;
        single_.clear();
        groups_.clear();
        for (std::size_t slot = 0; slot < plan.sizes(); ++slot) {
            const std::int64_t size = plan.size_at(slot), min = plan.min_at(slot);
            if (size > SHORT_MASK || min > SHORT_MASK) continue;  // fits no short record
            if (min == 1) {
                single_.push_back(slot);
                continue;
            }
            const std::int64_t need = (min - 1) * size;
            if (need >= SHORT_MASK) continue;
            if (groups_.empty() || groups_.back().lanes == LANES) groups_.emplace_back();
            group& g = groups_.back();
            const int t = g.lanes++;
            g.slot[t] = slot;
            g.size[t] = size;
            // Doubling the run covered, then the rest of the need at once:
            // for a need below 128, shifts below 64.
            int k = 0;
            std::int64_t covered = 1;
            for (; covered * 2 <= need; covered *= 2)
                g.shift[k++][t] = static_cast<std::uint64_t>(covered);
            if (covered < need) g.shift[k++][t] = static_cast<std::uint64_t>(need - covered);
            g.steps = std::max(g.steps, k);
        }
    }

    // Every size of the plan over the `bases` bases at `dna` (at most
    // SHORT_MASK, zero bytes after them). Reads up to 64 bytes past the
    // last base.
    __attribute__((target("avx2"))) void scan(std::vector<hit_list>& hits, const char* dna,
                                              std::int64_t bases) const {
        for (std::size_t slot : single_) {
            const std::int64_t size = size_lo_ + static_cast<std::int64_t>(slot);
            if (size <= bases)
                single_copies(hits[slot], dna, bases, size, 0,
                              std::numeric_limits<std::size_t>::max());
        }
        for (const group& g : groups_) scan_group(g, hits, dna, bases);
    }

private:
    static constexpr int LANES = 4;
    // Steps enough for any need below SHORT_MASK (six doublings and the
    // rest).
    static constexpr int STEPS = 8;
    // A lane of this size matches nowhere and reads nothing.
    static constexpr std::int64_t NO_SIZE = std::numeric_limits<std::int64_t>::max() / 2;
    struct group {
        alignas(32) std::uint64_t shift[STEPS][LANES] = {};  // [step][lane]; 0: none
        std::size_t slot[LANES] = {};
        std::int64_t size[LANES] = {NO_SIZE, NO_SIZE, NO_SIZE, NO_SIZE};
        int lanes = 0;
        int steps = 0;
    };

    __attribute__((target("avx2"))) static std::uint64_t mask(const char* dna, std::int64_t q,
                                                              std::int64_t size,
                                                              std::int64_t bases) {
        return match_mask_avx2(dna, q, size, bases - size);
    }

    // A size too long for the record matches nowhere, and a need too long
    // for it leaves no run: neither gives a hit.
    __attribute__((target("avx2"))) static void scan_group(const group& g,
                                                           std::vector<hit_list>& hits,
                                                           const char* dna, std::int64_t bases) {
        const std::uint64_t lo0 = mask(dna, 0, g.size[0], bases),
                            hi0 = mask(dna, 64, g.size[0], bases);
        const std::uint64_t lo1 = mask(dna, 0, g.size[1], bases),
                            hi1 = mask(dna, 64, g.size[1], bases);
        const std::uint64_t lo2 = mask(dna, 0, g.size[2], bases),
                            hi2 = mask(dna, 64, g.size[2], bases);
        const std::uint64_t lo3 = mask(dna, 0, g.size[3], bases),
                            hi3 = mask(dna, 64, g.size[3], bases);
        const __m256i m_lo =
            _mm256_setr_epi64x(static_cast<long long>(lo0), static_cast<long long>(lo1),
                               static_cast<long long>(lo2), static_cast<long long>(lo3));
        const __m256i m_hi =
            _mm256_setr_epi64x(static_cast<long long>(hi0), static_cast<long long>(hi1),
                               static_cast<long long>(hi2), static_cast<long long>(hi3));
        const __m256i w = _mm256_set1_epi64x(64);
        __m256i l_lo = m_lo, l_hi = m_hi;
        for (int k = 0; k < g.steps; ++k) {
            // Both words shifted right by c, 0 <= c < 64 (a count of 64
            // shifts everything out).
            const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.shift[k]));
            const __m256i s_lo = _mm256_or_si256(_mm256_srlv_epi64(l_lo, c),
                                                 _mm256_sllv_epi64(l_hi, _mm256_sub_epi64(w, c)));
            l_hi = _mm256_and_si256(l_hi, _mm256_srlv_epi64(l_hi, c));
            l_lo = _mm256_and_si256(l_lo, s_lo);
        }
        // The first positions of runs: no match before them.
        const __m256i p_lo = _mm256_slli_epi64(m_lo, 1);
        const __m256i p_hi =
            _mm256_or_si256(_mm256_slli_epi64(m_hi, 1), _mm256_srli_epi64(m_lo, 63));
        const __m256i s_lo = _mm256_andnot_si256(p_lo, l_lo),
                      s_hi = _mm256_andnot_si256(p_hi, l_hi);
        const __m256i any = _mm256_or_si256(s_lo, s_hi);
        if (_mm256_testz_si256(any, any)) return;
        alignas(32) std::uint64_t start_lo[LANES], start_hi[LANES];
        _mm256_store_si256(reinterpret_cast<__m256i*>(start_lo), s_lo);
        _mm256_store_si256(reinterpret_cast<__m256i*>(start_hi), s_hi);
        const std::uint64_t lo[LANES] = {lo0, lo1, lo2, lo3}, hi[LANES] = {hi0, hi1, hi2, hi3};
        for (int t = 0; t < g.lanes; ++t) {
            const bits128 m = bits128{lo[t]} | bits128{hi[t]} << 64;
            // Bits from the last position on are clear: every run ends
            // inside the mask.
            for (bits128 starts = bits128{start_lo[t]} | bits128{start_hi[t]} << 64; starts != 0;
                 starts &= starts - 1) {
                const int at = ctz128(starts);
                const std::int64_t run = ctz128(~(m >> at));
                hits[g.slot[t]].push_back({at + 1, 1 + run / g.size[t]});
            }
        }
    }

    bool made_ = false;
    std::int64_t size_lo_ = 0;
    std::vector<std::int64_t> min_copies_;
    std::vector<std::size_t> single_;  // slots of one copy
    std::vector<group> groups_;
};

// Lane t: the four bases at p equal the four at p + size_lo + t.
__attribute__((target("avx2"), always_inline)) inline std::uint32_t four_base_lanes(
    const char* p, std::int64_t size_lo) {
    const char* q = p + size_lo;
    __m256i all = _mm256_set1_epi8(-1);
    for (int j = 0; j < 4; ++j)
        all = _mm256_and_si256(
            all, _mm256_cmpeq_epi8(_mm256_set1_epi8(p[j]),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + j))));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(all));
}

// The vector kernel for long runs: the sizes size_lo + t of the lanes t
// (up to 32) over [from, to), all on one grid of positions, the multiples
// of grid = need_lo - 3 with need_lo the smallest need of the lanes. A run
// of need >= need_lo matches holds the four positions from the first grid
// position at or after its start, so a lane is walked out only where the
// four bases there match the four `size` bases on; one set of compares
// gives that for every lane. Each lane then goes on like the plain kernel.
class band_scan {
public:
    static constexpr int LANES = 32;

    // Lane t of `lanes` is slot first + t of the plan.
    band_scan(const char* dna, std::int64_t bases, const scan_plan& plan, std::size_t first,
              std::uint32_t lanes, base_range range, std::vector<hit_list>& hits)
        : dna_(dna),
          bases_(bases),
          size_lo_(plan.size_at(first)),
          from_(range.from),
          to_(range.to),
          live_(lanes) {
        std::int64_t need_lo = std::numeric_limits<std::int64_t>::max();
        for (std::uint32_t rest = lanes; rest != 0; rest &= rest - 1) {
            const int t = __builtin_ctz(rest);
            const std::size_t slot = first + static_cast<std::size_t>(t);
            lane_[t] = {(plan.min_at(slot) - 1) * plan.size_at(slot), 0, 0,
                        unit_divider(plan.size_at(slot)), &hits[slot]};
            need_lo = std::min(need_lo, lane_[t].need);
        }
        grid_ = need_lo - 3;
        for (std::uint32_t rest = lanes; rest != 0; rest &= rest - 1) {
            lane_info& lane = lane_[__builtin_ctz(rest)];
            lane.extra = lane.need - need_lo;
        }
        next_ = (from_ + grid_ - 1) / grid_ * grid_;
        // Past the grid position after `to`, no run of ours can begin; the
        // four positions of a lane must be matches of the smallest size.
        end_ = std::min(to_ + grid_, bases - size_lo_ - 3);
    }

    // Takes the grid positions below `limit` (and possibly one beyond).
    __attribute__((target("avx2"))) void advance(std::int64_t limit) {
        limit = std::min(limit, end_);
        for (; next_ < limit; next_ += grid_) {
            const std::uint32_t lanes = four_base_lanes(dna_ + next_, size_lo_) & live_;
            if (__builtin_expect(lanes != 0, 0)) take(next_, lanes);
        }
    }

    void finish() { advance(end_); }

private:
    struct lane_info {
        std::int64_t need;
        std::int64_t extra;  // need - need_lo
        std::int64_t skip;   // positions below this were walked already
        unit_divider divide;
        hit_list* out;
    };

    // The lanes whose four bases at grid position q match.
    __attribute__((target("avx2"))) void take(std::int64_t q, std::uint32_t lanes) {
        // Lanes whose size puts q + 4 past their last position are off.
        const std::int64_t room = bases_ - size_lo_ - 4 - q;
        if (room < LANES - 1) lanes &= (std::uint32_t{2} << room) - 1;
        if (q >= release_) {
            const std::uint32_t walked = busy_;
            busy_ = 0;
            release_ = std::numeric_limits<std::int64_t>::max();
            for (std::uint32_t rest = walked; rest != 0; rest &= rest - 1) {
                const int t = __builtin_ctz(rest);
                if (lane_[t].skip <= q) continue;
                busy_ |= std::uint32_t{1} << t;
                release_ = std::min(release_, lane_[t].skip);
            }
        }
        for (lanes &= ~busy_; lanes != 0; lanes &= lanes - 1) walk(__builtin_ctz(lanes), q);
    }

    // Walks out the run of lane t through grid position q.
    __attribute__((target("avx2"))) void walk(int t, std::int64_t q) {
        lane_info& lane = lane_[t];
        const std::int64_t size = size_lo_ + t, last = bases_ - size;
        // From the first grid position of a run of `need` matches at least
        // need - grid + 1 = 4 + extra matches follow: with fewer, this is
        // no position where a repeat is found.
        std::int64_t seen = q + 4;
        if (lane.extra > 0) {
            const std::int64_t want = seen + lane.extra;
            seen = run_end_avx2(dna_, seen, size, std::min(last, want));
            if (seen < want) return;
        }
        const std::int64_t begin = run_begin_avx2(dna_, q, size, from_);
        if (begin >= to_) {
            live_ &= ~(std::uint32_t{1} << t);
            return;
        }
        const bool ours = begin == 0 || begin > from_ || !is_match(dna_, begin - 1, size);
        // A run that is not ours is walked only to the end of the grid.
        const std::int64_t end = run_end_avx2(dna_, seen, size, ours ? last : std::min(last, end_));
        if (ours && end - begin >= lane.need)
            lane.out->push_back({begin + 1, 1 + lane.divide(end - begin)});
        lane.skip = end;
        busy_ |= std::uint32_t{1} << t;
        release_ = std::min(release_, end);
    }

    const char* dna_;
    std::int64_t bases_, size_lo_, from_, to_;
    std::int64_t grid_;
    std::int64_t next_;   // the next grid position
    std::int64_t end_;    // grid positions stop below this
    std::uint32_t live_;  // lanes still scanning
    // Lanes inside a run walked already, and the first position where one
    // of them is free again.
    std::uint32_t busy_ = 0;
    std::int64_t release_ = std::numeric_limits<std::int64_t>::max();
    lane_info lane_[LANES] = {};
};
// The kernels of one call, kept by each thread from call to call: the scan
// of a short record allocates nothing.
struct avx2_scratch {
    std::vector<dense_scan> dense;
    std::vector<std::size_t> wide;  // slots for the band kernel
    std::vector<band_scan> bands;
    short_plan short_kernel;  // made for the last plan
    // Emptied when a call ends, however it ends: the kernels point into
    // that call's hit lists.
    struct emptied {
        avx2_scratch& s;
        ~emptied() {
            s.dense.clear();
            s.wide.clear();
            s.bands.clear();
        }
    };
};

thread_local avx2_scratch scratch;

void find_repeats_avx2(std::vector<hit_list>& hits, const char* dna, std::int64_t bases,
                       const scan_plan& plan, base_range range) {
    if (bases <= SHORT_MASK && range.from == 0 && range.to >= bases) {
        if (!scratch.short_kernel.made_for(plan)) scratch.short_kernel.make(plan);
        scratch.short_kernel.scan(hits, dna, bases);
        return;
    }
    const avx2_scratch::emptied done{scratch};
    std::vector<dense_scan>& dense = scratch.dense;
    std::vector<std::size_t>& wide = scratch.wide;
    for (std::size_t slot = 0; slot < plan.sizes(); ++slot) {
        const std::int64_t size = plan.size_at(slot), min = plan.min_at(slot);
        if (!fits(bases, size, min)) continue;
        if (min == 1) {
            single_copies(hits[slot], dna, bases, size, 0, std::numeric_limits<std::size_t>::max());
            continue;
        }
        // A short record is not worth a band's setup: the dense kernel
        // takes any need whose shifts stay inside a mask.
        const std::int64_t need = (min - 1) * size;
        if (need < BAND_NEED || (bases <= SHORT_RECORD && need < 2 * 64))
            dense.emplace_back(dna, bases, size, min, range, hits[slot]);
        else
            wide.push_back(slot);
    }
    // Bands of equal widths, none wider than the lanes.
    std::vector<band_scan>& bands = scratch.bands;
    if (!wide.empty()) {
        const auto span = static_cast<std::int64_t>(wide.back() - wide.front() + 1);
        const std::int64_t count = (span + band_scan::LANES - 1) / band_scan::LANES;
        const auto width = static_cast<std::size_t>((span + count - 1) / count);
        for (std::size_t i = 0; i < wide.size();) {
            const std::size_t first = wide[i];
            std::uint32_t lanes = 0;
            for (; i < wide.size() && wide[i] < first + width; ++i)
                lanes |= std::uint32_t{1} << (wide[i] - first);
            bands.emplace_back(dna, bases, plan, first, lanes, range, hits);
        }
    }
    run_in_blocks(range, dense, bands);
}

// Short records by the short kernel made once for the plan, longer ones
// as ranges.
class avx2_record_scan final : public record_scan {
public:
    explicit avx2_record_scan(const scan_plan& plan) : plan_(plan) { short_records_.make(plan); }

    void scan(std::vector<hit_list>& hits, const char* dna, std::int64_t bases) override {
        if (bases <= SHORT_MASK)
            short_records_.scan(hits, dna, bases);
        else
            find_repeats_avx2(hits, dna, bases, plan_, {0, bases});
    }

private:
    const scan_plan& plan_;
    short_plan short_records_;
};

std::unique_ptr<record_scan> make_avx2_record_scan(const scan_plan& plan) {
    return std::make_unique<avx2_record_scan>(plan);
}

}  // namespace

const kernel_set AVX2 = {"avx2", find_repeats_avx2, make_avx2_record_scan};

}  // namespace tandoscan::scan_kernels

#endif
