#include "filter_report.h"

#include <cstring>
#include <vector>

#include "text.h"

namespace tandoscan {

namespace {

// The largest proper divisors length / p, one per prime p of length. A
// unit that repeats a piece of some proper divisor's length also repeats a
// piece of one of these lengths, so they are the only ones worth testing.
std::vector<std::int64_t> maximal_divisors(std::int64_t length) {
    std::vector<std::int64_t> result;
    std::int64_t rest = length;
    for (std::int64_t p = 2; p * p <= rest; ++p) {
        if (rest % p != 0) continue;
        result.push_back(length / p);
        while (rest % p == 0) rest /= p;
    }
    if (rest > 1) result.push_back(length / rest);
    return result;
}

bool repeats_piece(const char* unit, std::int64_t length, std::int64_t piece) {
    return std::memcmp(unit, unit + piece, static_cast<std::size_t>(length - piece)) == 0;
}

bool periodic_with(const char* unit, std::int64_t length,
                   const std::vector<std::int64_t>& divisors) {
    for (std::int64_t d : divisors)
        if (repeats_piece(unit, length, d)) return true;
    return false;
}

void append_report_line(std::string& out, const char* dna, std::string_view name,
                        const repeat_record& r) {
    out += '>';
    out += name;
    out += " Repeat: PATTERN ";
    append_unit_text(out, dna, r);
    out += " LENGTH ";
    append_int(out, r.length);
    out += " TIMES ";
    append_int(out, r.times);
    out += " START ";
    append_int(out, r.start);
    out += " STOP ";
    append_int(out, r.stop);
    out += " ID ";
    append_int(out, r.id);
    out += " \n";
}

}  // namespace

bool is_periodic(const char* unit, std::int64_t length) {
    return periodic_with(unit, length, maximal_divisors(length));
}

// The unit text is a rotation of the bases at start - 1, so both tests are
// made on those bases directly: a rotation holds the same bases and is a
// repetition exactly when the unrotated unit is.
void process_repeats(repeat_table& table, const char* dna, std::string_view name,
                     pass_output& out) {
    const auto count = static_cast<std::int64_t>(table.size());
    out.log += "Sorting ";
    append_int(out.log, count);
    out.log += " repeat records\nEnd 1st sort\nFiltering repeats\nnreps=";
    append_int(out.log, count);
    out.log += '\n';
    if (count == 0) return;

    const std::int64_t length = table.front().length;
    const std::vector<std::int64_t> divisors = maximal_divisors(length);
    std::int64_t kept = 0;
    std::int64_t rank = 0;
    for (repeat_record& r : table) {
        const char* unit = dna + (r.start - 1);
        r.id = ++rank;
        bool has_n = std::memchr(unit, 'n', static_cast<std::size_t>(length)) != nullptr;
        if (has_n || periodic_with(unit, length, divisors))
            r.id = -1;
        else
            ++kept;
    }
    out.log += "AFTER FILTERS nreps=";
    append_int(out.log, kept);
    out.log += '\n';
    for (const repeat_record& r : table)
        if (r.id > 0) append_report_line(out.report, dna, name, r);
}

}  // namespace tandoscan
