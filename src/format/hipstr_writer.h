// The HipSTR region file: chrom, 1-based start, inclusive end, period,
// copies, name. HipSTR stops at a period above HIPSTR_MAX_PERIOD or a
// region of one base: such repeats are left out and counted.
#pragma once

#include "format/catalog.h"
#include "format/locus_notes.h"

namespace tandoscan {

inline constexpr std::int64_t HIPSTR_MAX_PERIOD = 9;
inline constexpr std::string_view HIPSTR_REFUSES = "period above 9, or a single base";

class hipstr_formatter final : public refusing_catalog {
public:
    hipstr_formatter() : refusing_catalog("HipSTR", HIPSTR_REFUSES, false) {}
    std::int64_t append_batch(const repeat_table& batch, const record_view& record,
                              std::string& text, std::vector<entry_mark>&) const override;
};

// With loci: the main motif's period over the locus's span, and the
// copies of it that span holds, with one decimal (HipSTR reads a number).
class hipstr_locus_formatter final : public refusing_catalog {
public:
    hipstr_locus_formatter() : refusing_catalog("HipSTR", HIPSTR_REFUSES, true) {}
    std::int64_t append_loci(const locus_batch& batch, const record_view& record,
                             std::string& text) const override;
};

}  // namespace tandoscan
