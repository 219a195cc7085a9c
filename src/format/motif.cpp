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
