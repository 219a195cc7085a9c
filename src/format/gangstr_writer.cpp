#include "format/gangstr_writer.h"

#include "base/text.h"

namespace tandoscan {

std::int64_t gangstr_formatter::append_batch(const repeat_table& batch, const record_view& record,
                                             std::string& text, std::vector<entry_mark>&) const {
    std::int64_t refused = 0;
    return for_each_entry(batch, record.dna, refused,
                          [&](const catalog_entry& e, const repeat_record& r) {
                              append_region_columns(text, record.id, r.start, r.stop - 1);
                              append_int(text, r.length);
                              text += '\t';
                              text += e.motif;
                              text += '\n';
                              return true;
                          });
}

}  // namespace tandoscan
