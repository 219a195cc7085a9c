/*
 * Appends one tab-separated line for each repeat in a batch, giving the record's ID, start, last
 * base, motif length and motif, and returns how many lines it wrote; repeats with a negative id
 * are passed over.
 */
#include "gangstr_writer.h"

#include "text.h"

namespace tandoscan {

std::int64_t gangstr_formatter::append_batch(const repeat_table& batch,
                                             const record_view& record, std::string& text,
                                             std::vector<entry_mark>&) const {
    catalog_entry e;
    std::string scratch;
    std::int64_t written = 0;
    for (const repeat_record& r : batch) {
        if (r.id < 0) continue;
        make_catalog_entry(e, r, record.dna, scratch);
        text += record.id;
        text += '\t';
        append_int(text, r.start);
        text += '\t';
        // `stop` is one past the last base: start 10 and stop 16 print as 10 and 15.
        append_int(text, r.stop - 1);
        text += '\t';
        append_int(text, r.length);
        text += '\t';
        text += e.motif;
        text += '\n';
        ++written;
    }
    return written;
}

}  // namespace tandoscan
