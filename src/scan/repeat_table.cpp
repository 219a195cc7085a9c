/*
 * Renders a repeat record as text into the caller's buffer, each writer returning the position
 * just past what it wrote.
 */
#include "scan/repeat_table.h"

#include <cstring>

#include "base/text.h"

namespace tandoscan {

char* write_unit_text(char* p, const char* dna, const repeat_record& r) {
    const char* unit = dna + (r.start - 1);
    // For a unit `acg` this copies `cg` and the `a` follows, giving `cga`; a one-base unit copies
    // nothing here.
    copy_bytes(p, unit + 1, static_cast<std::size_t>(r.length - 1));
    p += r.length - 1;
    *p++ = unit[0];
    return p;
}

std::size_t repeat_key_chars(std::string_view label) { return label.size() + 3 + 3 * INT_CHARS; }

char* write_repeat_key(char* p, std::string_view label, std::int64_t start_value, const char* dna,
                       const repeat_record& r) {
    p = put(p, label);
    *p++ = '_';
    p = put_int(p, start_value);
    *p++ = '_';
    p = r.length <= KEY_UNIT_CHARS ? write_unit_text(p, dna, r) : put_int(p, r.length);
    *p++ = '_';
    return put_int(p, r.times);
}

}  // namespace tandoscan
