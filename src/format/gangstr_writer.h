// The GangSTR region file: chrom, 1-based start, inclusive end, period,
// motif.
#pragma once

#include "format/catalog.h"
#include "format/locus_notes.h"

namespace tandoscan {

class gangstr_formatter final : public formatter {
public:
    bool sorted() const override { return true; }
    std::int64_t append_batch(const repeat_table& batch, const record_view& record,
                              std::string& text, std::vector<entry_mark>&) const override;
};

// With loci: the main motif over the locus's span.
class gangstr_locus_formatter final : public formatter {
public:
    bool sorted() const override { return true; }
    bool takes_loci() const override { return true; }
    std::int64_t append_loci(const locus_batch& batch, const record_view& record,
                             std::string& text) const override;
};

}  // namespace tandoscan
