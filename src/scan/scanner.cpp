#include "scan/scanner.h"

#include <algorithm>
#include <atomic>

#include "base/cpu_features.h"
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
    return std::find(min_copies.begin(), min_copies.end(), 1) == min_copies.end();
}

void find_repeats(std::vector<hit_list>& hits, const char* dna, std::int64_t bases,
                  const scan_plan& plan, base_range range) {
    hits.resize(plan.sizes());
    kernels().find_repeats(hits, dna, bases, plan, range);
}

plan_scanner::plan_scanner(const scan_plan& plan)
    : plan_(plan), scan_(kernels().make_record_scan(plan)) {}

plan_scanner::~plan_scanner() = default;

void plan_scanner::scan(std::vector<hit_list>& hits, const char* dna, std::int64_t bases) {
    hits.resize(plan_.sizes());
    scan_->scan(hits, dna, bases);
}

}  // namespace tandoscan
