#include "format/trgt_writer.h"

namespace tandoscan {

// chrom  start  end  ID=...;MOTIFS=AC;STRUC=(AC)n. The info column is
// split at ';' and '=' and its motifs at ',': the record's ID is escaped
// there, never in the chrom column.
std::int64_t trgt_formatter::append_batch(const repeat_table& batch, const record_view& record,
                                          std::string& text, std::vector<entry_mark>&) const {
    std::int64_t refused = 0;
    return for_each_entry(batch, record.dna, refused,
                          [&](const catalog_entry& e, const repeat_record&) {
                              append_region_columns(text, record.id, e.start0, e.end);
                              text += "ID=";
                              append_catalog_id(text, record.id, e, ";=,%");
                              text += ";MOTIFS=";
                              text += e.motif;
                              text += ";STRUC=(";
                              text += e.motif;
                              text += ")n\n";
                              return true;
                          });
}

}  // namespace tandoscan
