#include "scan/filter.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/text.h"

namespace tandoscan {

namespace {

// The largest proper divisors length / p, one per prime p of length (a
// 64-bit number has at most 15 distinct primes). A unit that repeats a
// piece of some proper divisor's length also repeats a piece of one of
// these lengths, so they are the only ones worth testing.
class maximal_divisors {
public:
    explicit maximal_divisors(std::int64_t length) {
        std::int64_t rest = length;
        for (std::int64_t p = 2; p * p <= rest; ++p) {
            if (rest % p != 0) continue;
            d_[n_++] = length / p;
            while (rest % p == 0) rest /= p;
        }
        if (rest > 1) d_[n_++] = length / rest;
    }
    const std::int64_t* begin() const { return d_; }
    const std::int64_t* end() const { return d_ + n_; }

private:
    std::int64_t d_[16];
    int n_ = 0;
};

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

bool periodic_with(const char* unit, std::int64_t length, const maximal_divisors& divisors) {
    for (std::int64_t d : divisors)
        if (repeats_piece(unit, length, d)) return true;
    return false;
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

// The unit text is a rotation of the bases at start - 1, so both tests are
// made on those bases directly: a rotation holds the same bases and is a
// repetition exactly when the unrotated unit is.
std::int64_t filter_repeats(repeat_table& table, const char* dna) {
    if (table.empty()) return 0;
    const std::int64_t length = table.front().length;
    const maximal_divisors divisors(length);
    std::int64_t kept = 0;
    for (repeat_record& r : table) {
        const char* unit = dna + (r.start - 1);
        bool has_n = holds_n(unit, length);
        if (has_n || periodic_with(unit, length, divisors))
            r.id = -1;
        else
            ++kept;
    }
    return kept;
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
