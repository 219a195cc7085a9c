// The HipSTR region file (also read by LongTR builds that take HipSTR's
// columns): chrom, 1-based start, inclusive end, period, copies, name.
// HipSTR stops at a period above HIPSTR_MAX_PERIOD or a region of one base:
// such repeats are left out and counted.
#pragma once

#include "format/catalog.h"

namespace tandoscan {

inline constexpr std::int64_t HIPSTR_MAX_PERIOD = 9;

class hipstr_formatter final : public formatter {
public:
    bool sorted() const override { return true; }
    std::int64_t append_batch(const repeat_table& batch, const record_view& record,
                              std::string& text, std::vector<entry_mark>&) const override;
    void append_end_log(std::string& log) const override;

private:
    left_out_count left_out_;
};

}  // namespace tandoscan
