// The TRGT repeat catalog: chrom, 0-based start, end, and one column of
// ID, motif and structure.
#pragma once

#include "format/catalog.h"

namespace tandoscan {

class trgt_formatter final : public formatter {
public:
    bool sorted() const override { return true; }
    std::int64_t append_batch(const repeat_table& batch, const record_view& record,
                              std::string& text, std::vector<entry_mark>&) const override;
};

}  // namespace tandoscan
