// The TRGT repeat catalog: chrom, 0-based start, end, and one column of
// ID, motifs and structure. TRGT refuses a line whose record ID holds ':'
// or '-' (it builds the region chrom:start-end and splits it there), one
// that starts within TRGT_FLANK bases of the record's start (0-based start
// not above it) or ends less than TRGT_FLANK bases before its end (no room
// for its flanks), and turns motif letters other than ACGTN into other
// bases: such lines are left out and counted.
#pragma once

#include "format/catalog.h"
#include "format/locus_notes.h"

namespace tandoscan {

inline constexpr std::int64_t TRGT_FLANK = 250;
inline constexpr std::string_view TRGT_REFUSES =
    "a record ID with ':' or '-', motif letters other than ACGTN, or a start or an end within "
    "250 bases of the record's ends";

class trgt_formatter final : public refusing_catalog {
public:
    trgt_formatter() : refusing_catalog("TRGT", TRGT_REFUSES, false) {}
    std::int64_t append_batch(const repeat_table& batch, const record_view& record,
                              std::string& text, std::vector<entry_mark>&) const override;
};

// With loci: every motif of the locus, and its structure, each member's
// motif as (M)n with the bases between members.
class trgt_locus_formatter final : public refusing_catalog {
public:
    trgt_locus_formatter() : refusing_catalog("TRGT", TRGT_REFUSES, true) {}
    std::int64_t append_loci(const locus_batch& batch, const record_view& record,
                             std::string& text) const override;
};

}  // namespace tandoscan
