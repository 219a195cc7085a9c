/*
 * Writes a tab-separated catalog line for each repeat it accepts and returns how many it wrote.
 * The repeats it refuses are summed over the batches in `left_out_`, which the end log reports, so
 * that log should be asked for after the last batch.
 */
#include "hipstr_writer.h"

#include "text.h"

namespace tandoscan {

std::int64_t hipstr_formatter::append_batch(const repeat_table& batch, const record_view& record,
                                            std::string& text, std::vector<entry_mark>&) const {
    catalog_entry e;
    std::string scratch;
    std::int64_t written = 0, refused = 0;
    for (const repeat_record& r : batch) {
        if (r.id < 0) continue;
        // `stop` is exclusive, so start 7 and stop 8 cover one base and are refused. Repeats with
        // a negative id never reach this count.
        if (r.length > HIPSTR_MAX_PERIOD || r.stop - r.start < 2) {
            ++refused;
            continue;
        }
        make_catalog_entry(e, r, record.dna, scratch);
        text += record.id;
        text += '\t';
        append_int(text, r.start);
        text += '\t';
        append_int(text, r.stop - 1);
        text += '\t';
        append_int(text, r.length);
        text += '\t';
        append_int(text, r.times);
        text += '\t';
        append_catalog_id(text, record.id, e, "");
        text += '\n';
        ++written;
    }
    left_out_.add(refused);
    return written;
}

void hipstr_formatter::append_end_log(std::string& log) const {
    log += " HipSTR catalog: ";
    append_int(log, left_out_.get());
    log += " repeats left out (period above 9, or a single base)\n";
}

}  // namespace tandoscan
