// The summary of a run: for each unit length and for each canonical motif
// of up to STATS_MOTIF_MAX bases, the number of repeats, the bases they
// hold, the mean and largest number of copies and the repeats per million
// bases read; a total row; one TSV file, written at the end. Counted a
// batch at a time as the passes are made, and taken in as they are
// written: a run that stops counts what it wrote.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "format/formatter.h"
#include "format/locus_notes.h"
#include "format/sink.h"

namespace tandoscan {

inline constexpr std::size_t STATS_MOTIF_MAX = 6;

struct repeat_tally {
    std::int64_t repeats = 0, bases = 0, copies = 0, most_copies = 0;
    void add(std::int64_t times, std::int64_t length) {
        ++repeats;
        bases += times * length;
        copies += times;
        most_copies = std::max(most_copies, times);
    }
    void add(const repeat_tally& other);
};

// The rows of the kinds of loci: the three kinds, then the compound loci
// whose members touch (no base between them) and those with an
// interruption.
inline constexpr std::size_t LOCUS_ROWS = 5;

// The passes' tallies, made a batch at a time as the passes are made, in
// each part's text (binary, read back by the same run).
class stats_formatter final : public formatter {
public:
    std::int64_t append_batch(const repeat_table& batch, const record_view& record,
                              std::string& text, std::vector<entry_mark>&) const override;
};

// With loci: the same rows count loci, each by its main motif (its copies,
// the locus's bases), and rows for the kinds of loci follow.
class stats_locus_formatter final : public formatter {
public:
    bool sorted() const override { return true; }
    bool takes_loci() const override { return true; }
    std::int64_t append_loci(const locus_batch& batch, const record_view& record,
                             std::string& text) const override;
};

// The tallies taken in as the parts are written (a run that stops counts
// what it wrote), and the summary made from them at the end.
class stats_sink final : public text_sink {
public:
    explicit stats_sink(bool loci = false) : loci_(loci) {}
    bool takes_text() const override { return true; }
    void take(std::string_view text) override;
    void append_taken(std::string& out, const run_totals& totals) const override;

private:
    std::map<std::int64_t, repeat_tally> by_length_;
    // By length, then motif: the rows' order.
    std::map<std::pair<std::size_t, std::string>, repeat_tally> by_motif_;
    const bool loci_;
    repeat_tally by_kind_[LOCUS_ROWS];
};

}  // namespace tandoscan
