/*
 * Writes the kept repeats of a pass as tab-separated lines, then logs how many there were.
 * print_morv_file does both, and each step can also be called alone.
 */
#include "feature_writer.h"

#include "text.h"

namespace tandoscan {

void print_morv_file(const repeat_table& table, const char* dna, std::string_view label,
                     pass_output& out) {
    // The lines are written before the progress text, because their count is its argument.
    append_morv_progress(out.log, append_feature_lines(table, dna, label, out));
}

void append_morv_progress(std::string& log, std::int64_t written) {
    log += " Starting print_MORV_file\n Total unique repeats written into MORV file= ";
    append_int(log, written);
    log += '\n';
}

std::int64_t append_feature_lines(const repeat_table& table, const char* dna,
                                  std::string_view label, pass_output& out) {
    std::int64_t written = 0;
    for (const repeat_record& r : table) {
        // A negative id marks a repeat the filter dropped; it is neither written nor counted.
        if (r.id < 0) continue;
        std::string& line = out.feature;
        append_repeat_key(line, label, r.start, dna, r);
        line += '\t';
        line += label;
        line += "\tZAF_STR\t";
        append_unit_text(line, dna, r);
        line += '\t';
        append_int(line, r.times);
        line += '\t';
        // Unit length by copies: 3 bases 4 times give 12.
        append_int(line, r.length * r.times);
        line += "\t+\t";
        append_int(line, r.start);
        line += '\t';
        append_int(line, r.stop);
        line += '\n';
        ++written;
    }
    return written;
}

}  // namespace tandoscan
