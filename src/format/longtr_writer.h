// The LongTR region file: chrom, 1-based start, inclusive end, motif,
// name. LongTR stops at a region of one base and at a motif holding
// anything but letters (and the commas between motifs): such repeats are
// left out and counted.
#pragma once

#include "format/catalog.h"
#include "format/locus_notes.h"

namespace tandoscan {

inline constexpr std::string_view LONGTR_REFUSES =
    "a single base, or motif characters other than letters";

class longtr_formatter final : public refusing_catalog {
public:
    longtr_formatter() : refusing_catalog("LongTR", LONGTR_REFUSES, false) {}
    std::int64_t append_batch(const repeat_table& batch, const record_view& record,
                              std::string& text, std::vector<entry_mark>&) const override;
};

// With loci: the locus's motifs, comma-separated, when they all have one
// length (LongTR takes that length as the period); otherwise the main
// motif alone, as LongTR would give a locus of mixed lengths no period.
class longtr_locus_formatter final : public refusing_catalog {
public:
    longtr_locus_formatter() : refusing_catalog("LongTR", LONGTR_REFUSES, true) {}
    std::int64_t append_loci(const locus_batch& batch, const record_view& record,
                             std::string& text) const override;
};

}  // namespace tandoscan
