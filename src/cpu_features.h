// The processor's vector instructions, looked up once: the one place that
// chooses between the vector code paths and the plain ones.
#pragma once

namespace tandoscan {

// AVX2 (with POPCNT) is there to use: the reader's letter packing and the
// scanner's dense compares take it.
bool have_avx2();

}  // namespace tandoscan
