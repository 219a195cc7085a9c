// The plain kernels: the scan for processors without AVX2, and the scan of
// one copy required, which every processor takes.
#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

#include "scan/kernels.h"
#include "scan/scanner.h"

namespace tandoscan {

namespace scan_kernels {

namespace {

// The plain kernel: one size over [from, to), resumable so that many sizes
// can take turns over one cache-sized block. Positions are sampled every
// `stride_` = need / 2 bases: a run of at least `need` matches then covers
// two consecutive samples, so only a pair of matching samples is walked
// out. Samples are taken 64 at a time into a bit mask, without branches.
class sampled_scan {
public:
    sampled_scan(const char* dna, std::int64_t bases, std::int64_t size, std::int64_t min,
                 base_range range, hit_list& out)
        : dna_(dna),
          size_(size),
          need_((min - 1) * size),
          last_(bases - size),
          from_(range.from),
          to_(range.to),
          out_(out) {
        pair_ = need_ >= 2;
        stride_ = pair_ ? need_ / 2 : need_;
        next_ = (from_ + stride_ - 1) / stride_;
        skip_until_ = from_;
    }

    // Looks at the samples below `limit` (and possibly some beyond it).
    void advance(std::int64_t limit) {
        limit = std::min(limit, last_);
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

// The kernels of one call, kept by each thread from call to call.
struct plain_scratch {
    std::vector<sampled_scan> sampled;
    // Emptied when a call ends, however it ends: the kernels point into
    // that call's hit lists.
    struct emptied {
        plain_scratch& s;
        ~emptied() { s.sampled.clear(); }
    };
};

thread_local plain_scratch scratch;

void find_repeats_plain(std::vector<hit_list>& hits, const char* dna, std::int64_t bases,
                        const scan_plan& plan, base_range range) {
    const plain_scratch::emptied done{scratch};
    std::vector<sampled_scan>& sampled = scratch.sampled;
    for (std::size_t slot = 0; slot < plan.sizes(); ++slot) {
        const std::int64_t size = plan.size_at(slot), min = plan.min_at(slot);
        if (!fits(bases, size, min)) continue;
        if (min == 1) {
            single_copies(hits[slot], dna, bases, size, 0, std::numeric_limits<std::size_t>::max());
            continue;
        }
        sampled.emplace_back(dna, bases, size, min, range, hits[slot]);
    }
    run_in_blocks(range, sampled);
}

// Whole records take the same kernel as ranges.
class plain_record_scan final : public record_scan {
public:
    explicit plain_record_scan(const scan_plan& plan) : plan_(plan) {}

    void scan(std::vector<hit_list>& hits, const char* dna, std::int64_t bases) override {
        find_repeats_plain(hits, dna, bases, plan_, {0, bases});
    }

private:
    const scan_plan& plan_;
};

std::unique_ptr<record_scan> make_plain_record_scan(const scan_plan& plan) {
    return std::make_unique<plain_record_scan>(plan);
}

}  // namespace

const kernel_set PLAIN = {"plain", find_repeats_plain, make_plain_record_scan};

// With one copy required every position whose unit fits begins a repeat,
// except those inside a repeat just stored.
std::int64_t single_copies(hit_list& out, const char* dna, std::int64_t bases, std::int64_t size,
                           std::int64_t from, std::size_t max_hits, std::int64_t until) {
    const std::int64_t last = std::min(bases - size, until - 1);
    std::int64_t pos = from;
    for (std::size_t found = 0; pos <= last && found < max_hits; ++found) {
        std::int64_t copies = 1 + (run_end(dna, pos, size, bases - size) - pos) / size;
        out.push_back({pos + 1, copies});
        pos += (copies - 1) * size + 1;
    }
    return pos <= bases - size ? pos : bases;
}

}  // namespace scan_kernels

}  // namespace tandoscan
