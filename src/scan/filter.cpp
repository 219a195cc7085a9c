#include "scan/filter.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/text.h"

namespace tandoscan {

namespace {

// Whether the unit equals itself shifted by `piece` (a proper divisor of
// its length). Within a record's bases, which zero bytes follow, up to 8
// bytes are compared as one word each.
bool repeats_piece(const char* unit, std::int64_t length, std::int64_t piece) {
    const auto n = static_cast<std::size_t>(length - piece);
    if (std::endian::native == std::endian::little && n <= 8) {
        std::uint64_t a, b;
        std::memcpy(&a, unit, sizeof a);
        std::memcpy(&b, unit + piece, sizeof b);
        return ((a ^ b) << (8 * (8 - n))) == 0;
    }
    return std::memcmp(unit, unit + piece, n) == 0;
}

// Whether the unit holds an n; a short unit is looked at in place, without
// the call.
bool holds_n(const char* unit, std::int64_t length) {
    if (length > 32) return std::memchr(unit, 'n', static_cast<std::size_t>(length)) != nullptr;
    bool found = false;
    for (std::int64_t i = 0; i < length; ++i) found |= unit[i] == 'n';
    return found;
}

}  // namespace

// The largest proper divisors length / p, one per prime p of length (a
// 64-bit number has at most 15 distinct primes). A unit that repeats a
// piece of some proper divisor's length also repeats a piece of one of
// these lengths, so they are the only ones worth testing.
unit_filter::unit_filter(std::int64_t length) : length_(length) {
    std::int64_t rest = length;
    for (std::int64_t p = 2; p * p <= rest; ++p) {
        if (rest % p != 0) continue;
        divisors_[n_++] = length / p;
        while (rest % p == 0) rest /= p;
    }
    if (rest > 1) divisors_[n_++] = length / rest;
}

// The unit text is a rotation of the bases at start - 1, so both tests are
// made on those bases directly: a rotation holds the same bases and is a
// repetition exactly when the unrotated unit is.
bool unit_filter::keeps(const char* dna, std::int64_t start) const {
    const char* unit = dna + (start - 1);
    if (holds_n(unit, length_)) return false;
    for (int i = 0; i < n_; ++i)
        if (repeats_piece(unit, length_, divisors_[i])) return false;
    return true;
}

void mark_dropped(std::span<repeat_hit> hits, std::int64_t size, const char* dna) {
    if (hits.empty()) return;
    const unit_filter filter(size);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        prefetch_unit(hits, i, dna);
        repeat_hit& h = hits[i];
        if (!filter.keeps(dna, h.start)) h.times = -h.times;
    }
}

// The lines made whole first: one append for each pass.
void append_filter_progress(std::string& log, std::int64_t count, std::int64_t kept) {
    constexpr std::string_view SORTING = "Sorting ",
                               FILTERING =
                                   " repeat records\nEnd 1st sort\nFiltering repeats\nnreps=",
                               AFTER = "\nAFTER FILTERS nreps=";
    char lines[SORTING.size() + FILTERING.size() + AFTER.size() + 1 + 3 * INT_CHARS];
    char* p = put_int(put(lines, SORTING), count);
    p = put_int(put(p, FILTERING), count);
    p = put_int(put(p, AFTER), kept);
    *p++ = '\n';
    log.append(lines, static_cast<std::size_t>(p - lines));
}

}  // namespace tandoscan
