// The repeat records of one pass and their two renderings, the unit text
// and the repeat key, which the report and every output file share.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace tandoscan {

// Longest unit written as its bases inside a repeat key; longer units are
// written as their length.
inline constexpr std::int64_t KEY_UNIT_CHARS = 16;

struct repeat_record {
    std::int64_t start;   // 1-based position of the repeat's first base
    std::int64_t length;  // unit size
    std::int64_t times;   // copies of the unit
    std::int64_t stop;    // start + length * times: just past the last base
    std::int64_t id;      // scan order; after the filter its rank, or -1
};

using repeat_table = std::vector<repeat_record>;

// The unit text: the repeat's unit rotated left by one base, which for two
// or more copies is the `length` bases that begin one base after `start`.
char* write_unit_text(char* p, const char* dna, const repeat_record& r);
// The same text, a short unit as one block: reads 32 bytes from the
// unit's second base (at most 32 into the zero bytes after the record)
// and may overwrite SPILL_CHARS bytes past its end.
inline char* put_unit_spilling(char* p, const char* dna, const repeat_record& r) {
    const auto rest = static_cast<std::size_t>(r.length - 1);
    if (rest > SPILL_CHARS) return write_unit_text(p, dna, r);
    const char* unit = dna + (r.start - 1);
    std::memcpy(p, unit + 1, SPILL_CHARS);
    p[rest] = unit[0];
    return p + rest + 1;
}

// The bases of the repeat a dozen places after `at` among `repeats` (a
// table, or a list of hits: anything of repeats with a 1-based start),
// asked for ahead of their use: a pass's repeats lie far apart in a long
// record, each unit read from memory.
template <class Repeats>
inline void prefetch_unit(const Repeats& repeats, std::size_t at, const char* dna) {
    constexpr std::size_t AHEAD = 12;
    if (at + AHEAD >= repeats.size()) return;
    const char* unit = dna + (repeats[at + AHEAD].start - 1);
    __builtin_prefetch(unit);
    __builtin_prefetch(unit + SPILL_CHARS);
}

// label _ start _ (unit text, or length when longer than KEY_UNIT_CHARS) _ times
char* write_repeat_key(char* p, std::string_view label, std::int64_t start_value, const char* dna,
                       const repeat_record& r);
// Most characters a key with this label takes.
std::size_t repeat_key_chars(std::string_view label);

}  // namespace tandoscan
