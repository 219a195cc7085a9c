/*
 * Runs the repeat scan with a kernel set picked at run time, then has the filter mark the hits it
 * drops. The scans first note how long the hit lists are, let the kernels append, and pass just
 * the new tails to the filter, so hits from earlier calls are not marked again. A plan_scanner
 * takes its kernels when made, find_repeats at each call.
 */
#include "scan/scanner.h"

#include <algorithm>
#include <atomic>

#include "base/cpu_features.h"
#include "scan/filter.h"
#include "scan/kernels.h"

namespace tandoscan {

namespace {

// Off only in tests, so that the plain kernels run on any machine.
std::atomic<bool> vector_kernels_allowed{true};

// The kernels this processor takes, chosen once: the vector ones where it
// has them.
const scan_kernels::kernel_set& processor_kernels() {
#if defined(__x86_64__)
    static const scan_kernels::kernel_set& chosen =
        have_avx2() ? scan_kernels::AVX2 : scan_kernels::PLAIN;
    return chosen;
#else
    return scan_kernels::PLAIN;
#endif
}

const scan_kernels::kernel_set& kernels() {
    // Relaxed order is enough, as the flag publishes no other data.
    return vector_kernels_allowed.load(std::memory_order_relaxed) ? processor_kernels()
                                                                  : scan_kernels::PLAIN;
}

}  // namespace

namespace scanner_testing {

void allow_vector_kernels(bool allow) {
    vector_kernels_allowed.store(allow, std::memory_order_relaxed);
}

const char* kernels_in_use() { return kernels().name; }

}  // namespace scanner_testing

bool scan_plan::splits() const {
    // Minimums of 2 and 3 split, 2 and 1 do not; an empty plan splits.
    return std::find(min_copies.begin(), min_copies.end(), 1) == min_copies.end();
}

namespace {

// The hits of every list from its length in `before` on marked as the
// filter drops them.
void mark_new_hits(std::vector<hit_list>& hits, const std::vector<std::size_t>& before,
                   std::int64_t size_lo, const char* dna) {
    // A list that had 3 hits and now has 5 gets its last two marked.
    for (std::size_t slot = 0; slot < hits.size(); ++slot)
        if (hits[slot].size() > before[slot])
            mark_dropped(std::span<repeat_hit>(hits[slot]).subspan(before[slot]),
                         size_lo + static_cast<std::int64_t>(slot), dna);
}

// The lists' lengths before a scan adds to them.
const std::vector<std::size_t>& lengths(const std::vector<hit_list>& hits) {
    // One buffer per thread keeps its capacity between calls; the next call on the same thread
    // overwrites it, so the returned reference holds these lengths just until then.
    thread_local std::vector<std::size_t> before;
    before.resize(hits.size());
    for (std::size_t slot = 0; slot < hits.size(); ++slot) before[slot] = hits[slot].size();
    return before;
}

}  // namespace

void find_repeats(std::vector<hit_list>& hits, const char* dna, std::int64_t bases,
                  const scan_plan& plan, base_range range) {
    // Must come before lengths(), so that `before` has an entry for each slot mark_new_hits reads.
    hits.resize(plan.sizes());
    const std::vector<std::size_t>& before = lengths(hits);
    kernels().find_repeats(hits, dna, bases, plan, range);
    mark_new_hits(hits, before, plan.size_lo, dna);
}

std::int64_t find_single_copies(hit_list& out, const char* dna, std::int64_t bases,
                                std::int64_t size, std::int64_t from, std::size_t max_hits,
                                std::int64_t until) {
    const std::size_t before = out.size();
    const std::int64_t next =
        scan_kernels::single_copies(out, dna, bases, size, from, max_hits, until);
    mark_dropped(std::span<repeat_hit>(out).subspan(before), size, dna);
    return next;
}

plan_scanner::plan_scanner(const scan_plan& plan)
    : plan_(plan), scan_(kernels().make_record_scan(plan)) {}

// Defined here because the header just declares record_scan, and unique_ptr needs the complete
// type to delete it.
plan_scanner::~plan_scanner() = default;

void plan_scanner::scan(std::vector<hit_list>& hits, const char* dna, std::int64_t bases) {
    hits.resize(plan_.sizes());
    const std::vector<std::size_t>& before = lengths(hits);
    scan_->scan(hits, dna, bases);
    mark_new_hits(hits, before, plan_.size_lo, dna);
}

}  // namespace tandoscan
