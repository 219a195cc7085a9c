/*
 * Writes the same five columns by two paths: repeats go through write_entries, which calls back to
 * format an entry, while loci are appended directly, each under its main motif.
 */
#include "format/gangstr_writer.h"

#include "base/text.h"

namespace tandoscan {

std::int64_t gangstr_formatter::append_batch(const repeat_table& batch, const record_view& record,
                                             std::string& text, std::vector<entry_mark>&) const {
    std::int64_t refused = 0;
    // A sorted batch mixes unit sizes, so the longest unit sizes every line; the 5 is four tabs
    // and the newline.
    const std::size_t line_chars =
        record.id.size() + 3 * INT_CHARS + 5 + static_cast<std::size_t>(longest_unit(batch));
    return write_entries(batch, record.dna, refused, text, line_chars, false,
                         [&](const catalog_entry& e, const repeat_record& r, char* p) {
                             p = put_region_columns(p, record.id, r.start, r.stop - 1);
                             p = put_int(p, r.length);
                             *p++ = '\t';
                             p = put(p, e.motif);
                             *p++ = '\n';
                             return p;
                         });
}

std::int64_t gangstr_locus_formatter::append_loci(const locus_batch& batch,
                                                  const record_view& record,
                                                  std::string& text) const {
    for (std::size_t i = 0; i < batch.loci.size(); ++i) {
        const locus& l = batch.loci[i];
        const std::string_view main = batch.main_motif(batch.notes[i]);
        // from is 0-based and to is exclusive, so 10 and 16 become 11 and 16, the same six bases.
        append_region_columns(text, record.id, l.from + 1, l.to);
        append_int(text, static_cast<std::int64_t>(main.size()));
        text += '\t';
        text += main;
        text += '\n';
    }
    // No locus is left out here, so the batch's size is the count.
    return static_cast<std::int64_t>(batch.loci.size());
}

}  // namespace tandoscan
