/*
 * Writes region, period, copies and a catalog ID, leaving out what exceeds HIPSTR_MAX_PERIOD or
 * spans fewer than two bases. Repeats go through write_entries and its callback, loci are appended
 * directly; both add what they dropped to left_out_ and return what they wrote.
 */
#include "format/hipstr_writer.h"

#include "base/text.h"

namespace tandoscan {

std::int64_t hipstr_formatter::append_batch(const repeat_table& batch, const record_view& record,
                                            std::string& text, std::vector<entry_mark>&) const {
    std::int64_t refused = 0;
    // The record ID counts twice, for the first column and for the catalog ID; the longest unit
    // bounds every row's motif.
    const std::size_t line_chars =
        2 * record.id.size() + 6 * INT_CHARS + 9 + static_cast<std::size_t>(longest_unit(batch));
    const std::int64_t written =
        write_entries(batch, record.dna, refused, text, line_chars, true,
                      [&](const catalog_entry& e, const repeat_record& r, char* p) -> char* {
                          // Null refuses the repeat before a byte of it is written: start 11 with
                          // stop 12 is one base, too few.
                          if (r.length > HIPSTR_MAX_PERIOD || r.stop - r.start < 2) return nullptr;
                          p = put_region_columns(p, record.id, r.start, r.stop - 1);
                          p = put_int(p, r.length);
                          *p++ = '\t';
                          p = put_int(p, r.times);
                          *p++ = '\t';
                          p = put_catalog_id(p, record.id, e);
                          *p++ = '\n';
                          return p;
                      });
    left_out_.add(refused);
    return written;
}

std::int64_t hipstr_locus_formatter::append_loci(const locus_batch& batch,
                                                 const record_view& record,
                                                 std::string& text) const {
    std::int64_t written = 0;
    for (std::size_t i = 0; i < batch.loci.size(); ++i) {
        const locus& l = batch.loci[i];
        const locus_note& n = batch.notes[i];
        const auto period = static_cast<std::int64_t>(batch.main_motif(n).size());
        // Tested before anything is appended, so a locus left out leaves no partial line.
        if (period > HIPSTR_MAX_PERIOD || l.to - l.from < 2) continue;
        ++written;
        append_region_columns(text, record.id, l.from + 1, l.to);
        append_int(text, period);
        text += '\t';
        // Tenths of copies, rounded half up.
        const std::int64_t tenths = ((l.to - l.from) * 20 + period) / (2 * period);
        // 17 bases of period 3 give (340 + 3) / 6 = 57, written 5.7; 9 bases of period 4 give 184
        // / 8 = 23, so 2.25 becomes 2.3.
        append_int(text, tenths / 10);
        text += '.';
        text += static_cast<char>('0' + tenths % 10);
        text += '\t';
        append_locus_id(text, record.id, l, batch.main_canonical(n));
        text += '\n';
    }
    left_out_.add(static_cast<std::int64_t>(batch.loci.size()) - written);
    return written;
}

}  // namespace tandoscan
