// The LongTR region file: chrom, 1-based start, inclusive end, motif,
// name. LongTR stops at a region of one base and at a motif holding
// anything but letters (and the commas between motifs): such repeats are
// left out and counted.
#pragma once

#include "format/catalog.h"
#include "format/locus_notes.h"

namespace tandoscan {

class longtr_formatter final : public formatter {
public:
    bool sorted() const override { return true; }
    std::int64_t append_batch(const repeat_table& batch, const record_view& record,
                              std::string& text, std::vector<entry_mark>&) const override;
    void append_end_log(std::string& log) const override;

private:
    left_out_count left_out_;
};

// With loci: the locus's motifs, comma-separated, when they all have one
// length (LongTR takes that length as the period); otherwise the main
// motif alone, as LongTR would give a locus of mixed lengths no period.
class longtr_locus_formatter final : public formatter {
public:
    bool sorted() const override { return true; }
    bool takes_loci() const override { return true; }
    std::int64_t append_loci(const locus_batch& batch, const record_view& record,
                             std::string& text) const override;
    void append_end_log(std::string& log) const override;

private:
    left_out_count left_out_;
};

}  // namespace tandoscan
