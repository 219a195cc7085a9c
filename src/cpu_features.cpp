/*
 * Asks the processor once for AVX2 and POPCNT; false off x86-64.
 */
#include "cpu_features.h"

namespace tandoscan {

bool have_avx2() {
#if defined(__x86_64__)
    static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return yes;
#else
    return false;
#endif
}

}  // namespace tandoscan
