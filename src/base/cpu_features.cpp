/*
 * Answers processor feature questions through CPUID on x86-64 and with false elsewhere, keeping
 * each answer from the first call.
 */
#include "base/cpu_features.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace tandoscan {

bool have_avx2() {
#if defined(__x86_64__)
    static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return yes;
#else
    return false;
#endif
}

bool have_prefetchw() {
#if defined(__x86_64__)
    static const bool yes = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        // __get_cpuid returns 0 when the processor lacks this leaf.
        return __get_cpuid(0x80000001u, &a, &b, &c, &d) != 0 && (c & bit_PRFCHW) != 0;
    }();
    return yes;
#else
    return false;
#endif
}

}  // namespace tandoscan
