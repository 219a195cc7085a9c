#include "format/motif.h"

#include <algorithm>
#include <array>

namespace tandoscan {

namespace {

constexpr std::array<char, 256> make_complements() {
    std::array<char, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = static_cast<char>(c);
    const char* pairs[] = {"at", "cg", "ry", "km", "bv", "dh", "ua"};
    for (const char* p : pairs) {
        t[static_cast<unsigned char>(p[0])] = p[1];
        if (p[0] != 'u') t[static_cast<unsigned char>(p[1])] = p[0];
        t[static_cast<unsigned char>(p[0] - 32)] = static_cast<char>(p[1] - 32);
        if (p[0] != 'u') t[static_cast<unsigned char>(p[1] - 32)] = static_cast<char>(p[0] - 32);
    }
    return t;
}
constexpr std::array<char, 256> COMPLEMENT = make_complements();

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Where the smallest rotation of the n bytes at `s` begins: the two-pointer
// scan over the text doubled, in linear time.
std::size_t least_rotation(const char* s, std::size_t n) {
    std::size_t i = 0, j = 1, k = 0;
    while (i < n && j < n && k < n) {
        const char a = s[(i + k) % n], b = s[(j + k) % n];
        if (a == b) {
            ++k;
            continue;
        }
        if (a > b)
            i += k + 1;
        else
            j += k + 1;
        if (i == j) ++j;
        k = 0;
    }
    return std::min(i, j);
}

// The rotation of `s` from `from` is smaller than that of `t` from `at`.
bool rotation_less(std::string_view s, std::size_t from, std::string_view t, std::size_t at) {
    const std::size_t n = s.size();
    for (std::size_t k = 0; k < n; ++k) {
        const char a = s[(from + k) % n], b = t[(at + k) % n];
        if (a != b) return a < b;
    }
    return false;
}

// A unit of up to 32 bases, each a, c, g or t in either case, as 2-bit
// codes in the order of their letters, the first base highest: the order
// of the numbers is that of the upper-case texts. False for any other
// unit.
bool pack_acgt(std::string_view unit, std::uint64_t& code) {
    if (unit.size() > 32) return false;
    code = 0;
    for (char c : unit) {
        std::uint64_t v;
        switch (c | 0x20) {
            case 'a': v = 0; break;
            case 'c': v = 1; break;
            case 'g': v = 2; break;
            case 't': v = 3; break;
            default: return false;
        }
        code = code << 2 | v;
    }
    return true;
}

// The smallest of every rotation of the packed unit of `n` bases and of
// its reverse complement, written out in upper case.
void canonical_of_packed(std::uint64_t code, std::size_t n, std::string& out) {
    const unsigned bits = static_cast<unsigned>(2 * n);
    const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    std::uint64_t reverse = 0;
    for (std::size_t i = 0; i < n; ++i) reverse = reverse << 2 | (3 - (code >> (2 * i) & 3));
    std::uint64_t least = std::min(code, reverse);
    for (unsigned k = 2; k < bits; k += 2) {
        least = std::min(least, ((code << k) | (code >> (bits - k))) & mask);
        least = std::min(least, ((reverse << k) | (reverse >> (bits - k))) & mask);
    }
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = "ACGT"[least >> (2 * (n - 1 - i)) & 3];
}

}  // namespace

char complement(char base) { return COMPLEMENT[static_cast<unsigned char>(base)]; }

void append_upper(std::string& out, std::string_view unit) {
    const std::size_t at = out.size();
    out.resize(at + unit.size());
    char* p = out.data() + at;
    for (char c : unit) *p++ = upper(c);
}

void canonical_motif(std::string_view unit, std::string& out, std::string& scratch) {
    const std::size_t n = unit.size();
    out.clear();
    if (n == 0) return;
    if (std::uint64_t code; pack_acgt(unit, code)) {
        canonical_of_packed(code, n, out);
        return;
    }
    // Both strands in upper case, side by side in the working room.
    scratch.resize(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        scratch[i] = upper(unit[i]);
        scratch[n + i] = upper(complement(unit[n - 1 - i]));
    }
    const std::string_view forward(scratch.data(), n), reverse(scratch.data() + n, n);
    const std::size_t f = least_rotation(forward.data(), n);
    const std::size_t r = least_rotation(reverse.data(), n);
    const bool take_reverse = rotation_less(reverse, r, forward, f);
    const std::string_view s = take_reverse ? reverse : forward;
    const std::size_t from = take_reverse ? r : f;
    out.append(s.substr(from));
    out.append(s.substr(0, from));
}

}  // namespace tandoscan
