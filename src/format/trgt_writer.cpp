/*
 * Turns batches of repeats or of loci into TRGT catalog lines, one per entry that passes three
 * checks: record ID, room for flanks, motif letters. Repeats go through write_entries, whose
 * callback fills a line through a raw pointer; loci are appended to the text directly. Both paths
 * add what they left out to left_out_ and return the number of lines written.
 */
#include "format/trgt_writer.h"

#include <algorithm>

#include "base/text.h"

namespace tandoscan {

namespace {

bool trgt_record_ok(std::string_view id) {
    return id.find_first_of(":-") == std::string_view::npos;
}

// `from` is 0-based. With 1000 bases, a start of 250 fails and 251 passes; an end of 750 passes
// and 751 fails.
bool trgt_span_ok(std::int64_t from, std::int64_t to, std::int64_t bases) {
    return from > TRGT_FLANK && to + TRGT_FLANK <= bases;
}

// Lower-case letters fail too.
bool trgt_motif_ok(std::string_view motif) {
    return std::all_of(motif.begin(), motif.end(), [](char c) {
        return c == 'A' || c == 'C' || c == 'G' || c == 'T' || c == 'N';
    });
}

}  // namespace

// chrom  start  end  ID=...;MOTIFS=AC;STRUC=(AC)n. The info column is
// split at ';' and '=' and its motifs at ',': the record's ID is escaped
// there, never in the chrom column.
std::int64_t trgt_formatter::append_batch(const repeat_table& batch, const record_view& record,
                                          std::string& text, std::vector<entry_mark>&) const {
    std::int64_t refused = 0;
    const bool record_ok = trgt_record_ok(record.id);
    const std::string escaped = escaped_record_id(record.id, ";=,%");
    // An upper bound on one line's characters: the callback gets no end pointer, so any text added
    // there must be counted here. Its own literals take 22 of the 33, and it puts the motif twice
    // itself.
    const std::size_t line_chars = record.id.size() + escaped.size() + 4 * INT_CHARS + 33 +
                                   3 * static_cast<std::size_t>(longest_unit(batch));
    const std::int64_t written =
        write_entries(batch, record.dna, refused, text, line_chars, true,
                      [&](const catalog_entry& e, const repeat_record&, char* p) -> char* {
                          // Checked before the first put, so a refused entry leaves no partial
                          // line.
                          if (!record_ok || !trgt_span_ok(e.start0, e.end, record.bases) ||
                              !trgt_motif_ok(e.motif))
                              return nullptr;
                          p = put_region_columns(p, record.id, e.start0, e.end);
                          p = put(p, "ID=");
                          p = put_catalog_id(p, escaped, e);
                          p = put(p, ";MOTIFS=");
                          p = put(p, e.motif);
                          p = put(p, ";STRUC=(");
                          p = put(p, e.motif);
                          return put(p, ")n\n");
                      });
    left_out_.add(refused);
    return written;
}

std::int64_t trgt_locus_formatter::append_loci(const locus_batch& batch, const record_view& record,
                                               std::string& text) const {
    const bool record_ok = trgt_record_ok(record.id);
    std::int64_t written = 0;
    for (std::size_t i = 0; i < batch.loci.size(); ++i) {
        const locus& l = batch.loci[i];
        const locus_note& n = batch.notes[i];
        bool ok = record_ok && trgt_span_ok(l.from, l.to, record.bases);
        // One bad motif drops the whole locus; the loop stops at the first.
        for (std::size_t k = 0; ok && k < n.motifs; ++k) ok = trgt_motif_ok(batch.motif(n, k));
        if (!ok) continue;
        ++written;
        append_region_columns(text, record.id, l.from, l.to);
        text += "ID=";
        append_locus_id(text, record.id, l, batch.main_canonical(n), ";=,%");
        text += ";MOTIFS=";
        for (std::size_t k = 0; k < n.motifs; ++k) {
            if (k > 0) text += ',';
            text += batch.motif(n, k);
        }
        text += ";STRUC=";
        append_structure(text, batch, l, n, record.dna, "n");
        text += '\n';
    }
    // Five loci with three written add 2.
    left_out_.add(static_cast<std::int64_t>(batch.loci.size()) - written);
    return written;
}

}  // namespace tandoscan
