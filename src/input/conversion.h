// The conversion of a record's bytes to its bases, one file for each
// instruction set: conversion_plain.cpp for any processor,
// conversion_avx2.cpp for those with AVX2. The FASTA reader chooses one
// once.
#pragma once

#include <cstddef>

namespace tandoscan::fasta_conversion {

// What a conversion took: `used` bytes of the input, all of it or up to the
// first '>', and `kept` letters stored.
struct converted {
    std::size_t used;
    std::size_t kept;
};

// One instruction set's conversion.
struct conversion {
    const char* name;
    // Stores the lower-case form of every letter of the `n` bytes at `src`
    // up to their first '>' at `out`, which has room for n + 32 bytes.
    converted (*convert)(const char* src, std::size_t n, char* out);
    // The `n` bases among the `n` stored at `bases`, counted while they
    // are in the cache.
    std::size_t (*count_n)(const char* bases, std::size_t n);
};

// The plain conversion, for any processor.
extern const conversion PLAIN;
#if defined(__x86_64__)
// The conversion for processors with AVX2 (and POPCNT).
extern const conversion AVX2;
#endif

// The plain conversion and count themselves, which the others take for
// their last bytes.
converted convert_plain(const char* src, std::size_t n, char* out);
std::size_t count_n_plain(const char* bases, std::size_t n);

}  // namespace tandoscan::fasta_conversion
