#include "format/hipstr_writer.h"

#include "base/text.h"

namespace tandoscan {

std::int64_t hipstr_formatter::append_batch(const repeat_table& batch, const record_view& record,
                                            std::string& text, std::vector<entry_mark>&) const {
    std::int64_t refused = 0;
    const std::int64_t written = for_each_entry(
        batch, record.dna, refused, [&](const catalog_entry& e, const repeat_record& r) {
            if (r.length > HIPSTR_MAX_PERIOD || r.stop - r.start < 2) return false;
            append_region_columns(text, record.id, r.start, r.stop - 1);
            append_int(text, r.length);
            text += '\t';
            append_int(text, r.times);
            text += '\t';
            append_catalog_id(text, record.id, e, "");
            text += '\n';
            return true;
        });
    left_out_.add(refused);
    return written;
}

void hipstr_formatter::append_end_log(std::string& log) const {
    log += " HipSTR catalog: ";
    append_int(log, left_out_.get());
    log += " repeats left out (period above 9, or a single base)\n";
}

}  // namespace tandoscan
