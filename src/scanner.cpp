#include "scanner.h"

namespace tandoscan {

namespace {

void store(repeat_table& table, std::int64_t pos, std::int64_t size, std::int64_t copies) {
    std::int64_t start = pos + 1;
    table.push_back({start, size, copies, start + size * copies,
                     static_cast<std::int64_t>(table.size())});
}

// Length of the run of positions i >= pos with dna[i] == dna[i + size],
// i + size < bases.
std::int64_t match_run(const char* dna, std::int64_t bases, std::int64_t pos, std::int64_t size) {
    std::int64_t i = pos;
    std::int64_t last = bases - size;  // first position whose partner lies past the end
    while (i < last && dna[i] == dna[i + size]) ++i;
    return i - pos;
}

// With one copy required every position whose unit fits begins a repeat,
// except those inside a repeat just stored.
void scan_single_copies(repeat_table& table, const char* dna, std::int64_t bases,
                        std::int64_t size) {
    for (std::int64_t pos = 0; pos + size <= bases;) {
        std::int64_t copies = 1 + match_run(dna, bases, pos, size) / size;
        store(table, pos, size, copies);
        pos += (copies - 1) * size + 1;
    }
}

}  // namespace

// A repeat of n >= 2 copies at p is a run of (n - 1) * size positions i
// with dna[i] == dna[i + size]. Each maximal run of at least
// (min - 1) * size such positions yields exactly one repeat, at its first
// position, with 1 + run / size copies: positions inside it up to the
// first base of the last copy are skipped by the resume rule, and the
// positions after that lie less than `size` from the run's end, too close
// to hold another copy.
void find_repeats(repeat_table& table, const char* dna, std::int64_t bases,
                  std::int64_t repeat_size, std::int64_t min_num_reps) {
    if (repeat_size > bases || min_num_reps > bases / repeat_size) return;
    if (min_num_reps == 1) {
        scan_single_copies(table, dna, bases, repeat_size);
        return;
    }
    const std::int64_t need = (min_num_reps - 1) * repeat_size;
    const std::int64_t last = bases - repeat_size;
    std::int64_t i = 0;
    while (i < last) {
        if (dna[i] != dna[i + repeat_size]) {
            ++i;
            continue;
        }
        std::int64_t run = match_run(dna, bases, i, repeat_size);
        if (run >= need) store(table, i, repeat_size, 1 + run / repeat_size);
        i += run;
    }
}

}  // namespace tandoscan
