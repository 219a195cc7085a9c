// The ExpansionHunter variant catalog: a JSON array of loci, streamed.
// ExpansionHunter stops at a locus it cannot load: such repeats are left
// out and counted (a record ID holding ':' or '-', which its region syntax
// cannot hold, or one that is not UTF-8, which a JSON string cannot carry
// byte for byte as the region's name must be; motif letters other than the
// upper-case IUPAC codes; or, with its default 1000-base flanks, flanks
// that do not fit the record or hold more than EH_MAX_FLANK_N bases n).
#pragma once

#include "format/catalog.h"
#include "format/locus_notes.h"

namespace tandoscan {

inline constexpr std::int64_t EH_FLANK = 1000;
inline constexpr std::int64_t EH_MAX_FLANK_N = 5;
// The most bases between two repeats of one locus: its regions must lie
// this close.
inline constexpr std::int64_t EH_MAX_MERGE = 500;
// Between two entries of the catalog's array.
inline constexpr std::string_view EH_SEPARATOR = ",\n";

// `text` as the inside of a JSON string.
void append_json_text(std::string& out, std::string_view text);

inline constexpr std::string_view EH_REFUSES =
    "a record ID not in UTF-8 or with ':' or '-', motif letters other than ACGTBDHKMNSRVWY, or "
    "flanks of 1000 bases beyond the record or with more than 5 n";

// The catalog's array: its head and tail.
class eh_catalog : public refusing_catalog {
public:
    explicit eh_catalog(bool loci) : refusing_catalog("ExpansionHunter", EH_REFUSES, loci) {}
    void append_head(std::string& out) const override { out += "[\n"; }
    void append_tail(std::string& out, const run_totals&) const override { out += "\n]\n"; }
};

class eh_formatter final : public eh_catalog {
public:
    eh_formatter() : eh_catalog(false) {}
    std::int64_t append_batch(const repeat_table& batch, const record_view& record,
                              std::string& text, std::vector<entry_mark>&) const override;
};

// With loci: a structure of every member's motif as (M)* with the bases
// between them, each member's whole copies its region, when the members
// follow one another without overlapping, at most EH_MAX_MERGE bases
// apart, in letters ExpansionHunter reads; otherwise the main motif over
// the locus's span. A locus it could not load is left out and counted.
class eh_locus_formatter final : public eh_catalog {
public:
    eh_locus_formatter() : eh_catalog(true) {}
    std::int64_t append_loci(const locus_batch& batch, const record_view& record,
                             std::string& text) const override;
};

}  // namespace tandoscan
