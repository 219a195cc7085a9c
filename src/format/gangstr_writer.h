// The GangSTR region file: chrom, 1-based start, inclusive end, period,
// motif.
#pragma once

#include "format/catalog.h"

namespace tandoscan {

class gangstr_formatter final : public formatter {
public:
    bool sorted() const override { return true; }
    std::int64_t append_batch(const repeat_table& batch, const record_view& record,
                              std::string& text, std::vector<entry_mark>&) const override;
};

}  // namespace tandoscan
