/*
 * Writes region lines for single repeats and for loci, both filtered by letters_only and both
 * adding their tally to left_out_. Repeats go through write_entries, which counts refusals and
 * supplies the room; loci are appended to the string directly, and the refusals are the loci given
 * less the lines written.
 */
#include "format/longtr_writer.h"

#include <algorithm>

#include "base/text.h"

namespace tandoscan {

namespace {

bool letters_only(std::string_view motif) {
    return std::all_of(motif.begin(), motif.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

}  // namespace

std::int64_t longtr_formatter::append_batch(const repeat_table& batch, const record_view& record,
                                            std::string& text, std::vector<entry_mark>&) const {
    std::int64_t refused = 0;
    // Allows for the ID and the longest unit twice, as the columns and the catalog ID both draw on
    // them. The callback writes through a bare pointer, so a longer line needs a larger bound
    // here.
    const std::size_t line_chars = 2 * record.id.size() + 4 * INT_CHARS + 8 +
                                   2 * static_cast<std::size_t>(longest_unit(batch));
    const std::int64_t written =
        write_entries(batch, record.dna, refused, text, line_chars, true,
                      [&](const catalog_entry& e, const repeat_record& r, char* p) -> char* {
                          // stop is one past the last base: start 5, stop 7 is two bases, written
                          // as 5 to 6.
                          if (r.stop - r.start < 2 || !letters_only(e.motif)) return nullptr;
                          p = put_region_columns(p, record.id, r.start, r.stop - 1);
                          p = put(p, e.motif);
                          *p++ = '\t';
                          p = put_catalog_id(p, record.id, e);
                          *p++ = '\n';
                          return p;
                      });
    left_out_.add(refused);
    return written;
}

std::int64_t longtr_locus_formatter::append_loci(const locus_batch& batch,
                                                 const record_view& record,
                                                 std::string& text) const {
    std::int64_t written = 0;
    for (std::size_t i = 0; i < batch.loci.size(); ++i) {
        const locus& l = batch.loci[i];
        const locus_note& n = batch.notes[i];
        // The loop ends at the first refused motif, leaving one_length unfinished, but it is read
        // only once ok has held for every motif.
        bool one_length = true, ok = l.to - l.from >= 2;
        for (std::size_t k = 0; ok && k < n.motifs; ++k) {
            one_length = one_length && batch.motif(n, k).size() == batch.main_motif(n).size();
            ok = letters_only(batch.motif(n, k));
        }
        if (!ok) continue;
        ++written;
        // from counts from zero and to is exclusive, so 4 to 6 is written as 5 to 6.
        append_region_columns(text, record.id, l.from + 1, l.to);
        if (one_length) {
            for (std::size_t k = 0; k < n.motifs; ++k) {
                if (k > 0) text += ',';
                text += batch.motif(n, k);
            }
        } else {
            text += batch.main_motif(n);
        }
        text += '\t';
        append_locus_id(text, record.id, l, batch.main_canonical(n));
        text += '\n';
    }
    left_out_.add(static_cast<std::int64_t>(batch.loci.size()) - written);
    return written;
}

}  // namespace tandoscan
