// The GFF3 annotation: one feature per kept repeat, every unit size of a
// record mixed and sorted by start, records named by their IDs, the head
// listing each record that has features (so that bgzip and tabix take the
// file as it is).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "format/formatter.h"
#include "format/locus_notes.h"
#include "format/sink.h"

namespace tandoscan {

// The Sequence Ontology term of a repeat of `period`-base units.
std::string_view gff_type(std::int64_t period);

// `text` as a GFF3 sequence ID: every character but letters, digits and
// . : ^ * $ @ ! + _ ? - | percent-escaped.
void append_gff_seqid(std::string& out, std::string_view text);
// `text` as a GFF3 attribute value: ; = & , % and control characters
// percent-escaped.
void append_gff_value(std::string& out, std::string_view text);

// Appends the feature lines of the kept repeats of `table` (sorted, any
// unit sizes); returns how many.
std::int64_t append_gff_lines(std::string& out, const repeat_table& table,
                              const record_view& record);

class gff_formatter final : public formatter {
public:
    void append_head(std::string& out) const override { out += "##gff-version 3\n"; }
    bool sorted() const override { return true; }
    std::int64_t append_batch(const repeat_table& batch, const record_view& record,
                              std::string& text, std::vector<entry_mark>&) const override {
        return append_gff_lines(text, batch, record);
    }
};

// With loci: a repeat_region feature per locus (motifs, main motif,
// structure, purity and kind as attributes), then each member's feature
// as the repeats' are, with the locus as its Parent. (Its file lists no
// records at its head: see the table of outputs.)
class gff_locus_formatter final : public formatter {
public:
    void append_head(std::string& out) const override { out += "##gff-version 3\n"; }
    bool sorted() const override { return true; }
    bool takes_loci() const override { return true; }
    std::int64_t append_loci(const locus_batch& batch, const record_view& record,
                             std::string& text) const override;
};

// The head of the GFF3 file lists every record that has features, each
// with its length (a sequence-region line).
class gff_record_list final : public text_sink {
public:
    bool lists_records() const override { return true; }
    void append_record_head(std::string& out, const record_view& record) const override;
};

}  // namespace tandoscan
