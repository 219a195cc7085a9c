// The plain conversion: a byte at a time, through a table.
#include <array>
#include <cstddef>

#include "input/conversion.h"

namespace tandoscan::fasta_conversion {

namespace {

// For every byte: its lower-case form when it is an ASCII letter, else 0.
constexpr std::array<char, 256> make_letter_table() {
    std::array<char, 256> table{};
    for (int c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] = static_cast<char>(c);
    for (int c = 'A'; c <= 'Z'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<char>(c - 'A' + 'a');
    return table;
}
constexpr std::array<char, 256> LETTER = make_letter_table();

}  // namespace

converted convert_plain(const char* src, std::size_t n, char* out) {
    std::size_t kept = 0;
    std::size_t i = 0;
    for (; i < n && src[i] != '>'; ++i) {
        char c = LETTER[static_cast<unsigned char>(src[i])];
        out[kept] = c;
        kept += c != 0;
    }
    return {i, kept};
}

std::size_t count_n_plain(const char* bases, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) count += bases[i] == 'n';
    return count;
}

const conversion PLAIN = {"plain", convert_plain, count_n_plain};

}  // namespace tandoscan::fasta_conversion
