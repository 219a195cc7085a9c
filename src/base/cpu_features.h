// The processor's vector instructions, looked up once: the one place that
// chooses between the vector code paths and the plain ones.
#pragma once

namespace tandoscan {

// AVX2 (with POPCNT) is there to use: the reader's letter packing and the
// scanner's dense compares take it.
bool have_avx2();

// PREFETCHW is there to use.
bool have_prefetchw();

// Asks for the cache line at `p` in order to write it (a hint: it never
// faults). With PREFETCHW the line comes owned: stores into memory that
// another core read last then need not wait for it, nor hold up the
// loads of small texts just stored (which the store buffer cannot hand
// on when they overlap two stores) behind them.
inline void prefetch_for_write(const void* p) {
#if defined(__x86_64__)
    static const bool owned = have_prefetchw();
    if (owned) {
        asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p)));
        return;
    }
#endif
    __builtin_prefetch(p, 1, 3);
}

}  // namespace tandoscan
