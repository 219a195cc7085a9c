// Repeat units as the catalogs name them: the motif as read from the
// repeat's first base, and the canonical motif, which is the same for a
// unit read from any of its bases on either strand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tandoscan {

// The complement of a base: a-t, c-g, the IUPAC codes to theirs (r-y, k-m,
// b-v, d-h; s, w and n to themselves), u to a; any other letter is its
// own complement. Case is kept.
char complement(char base);

// The lexicographically smallest of all rotations of `unit` and of all
// rotations of its reverse complement, in upper case, into `out`
// (replaced). `scratch` is working room, reused between calls.
void canonical_motif(std::string_view unit, std::string& out, std::string& scratch);

// `unit` in upper case, appended.
void append_upper(std::string& out, std::string_view unit);

}  // namespace tandoscan
