#include "trgt_writer.h"

#include "text.h"

namespace tandoscan {

// chrom  start  end  ID=...;MOTIFS=AC;STRUC=(AC)n. The info column is
// split at ';' and '=' and its motifs at ',': the record's ID is escaped
// there, never in the chrom column.
std::int64_t trgt_formatter::append_batch(const repeat_table& batch, const record_view& record,
                                          std::string& text, std::vector<entry_mark>&) const {
    catalog_entry e;
    std::string scratch;
    std::int64_t written = 0;
    for (const repeat_record& r : batch) {
        if (r.id < 0) continue;
        make_catalog_entry(e, r, record.dna, scratch);
        text += record.id;
        text += '\t';
        append_int(text, e.start0);
        text += '\t';
        append_int(text, e.end);
        text += "\tID=";
        append_catalog_id(text, record.id, e, ";=,%");
        text += ";MOTIFS=";
        text += e.motif;
        text += ";STRUC=(";
        text += e.motif;
        text += ")n\n";
        ++written;
    }
    return written;
}

}  // namespace tandoscan
