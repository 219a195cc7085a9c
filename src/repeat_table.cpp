/*
 * Builds the text of a repeat's unit and the key that names the repeat.
 */
#include "repeat_table.h"

#include "text.h"

namespace tandoscan {

// The unit is written from its second base on, with its first base last: ACG gives CGA. `start`
// counts from 1, and `length` must be at least 1.
void append_unit_text(std::string& out, const char* dna, const repeat_record& r) {
    const char* unit = dna + (r.start - 1);
    out.append(unit + 1, static_cast<std::size_t>(r.length - 1));
    out.push_back(unit[0]);
}

void append_repeat_key(std::string& out, std::string_view label, std::int64_t start_value,
                       const char* dna, const repeat_record& r) {
    out += label;
    out += '_';
    append_int(out, start_value);
    out += '_';
    // A unit too long for the key is given by its length instead.
    if (r.length <= KEY_UNIT_CHARS)
        append_unit_text(out, dna, r);
    else
        append_int(out, r.length);
    out += '_';
    append_int(out, r.times);
}

}  // namespace tandoscan
