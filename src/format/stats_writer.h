// The summary of a run: for each unit length and for each canonical motif
// of up to STATS_MOTIF_MAX bases, the number of repeats, the bases they
// hold, the mean and largest number of copies and the repeats per million
// bases read; a total row; then the bases read with and without `n`, the
// densities per million bases that are not `n`, the distributions of the
// repeats' lengths and of their copies (by unit length, and by motif), and
// rows for each record. One TSV file, written at the end, whose comment
// lines at the top name the version, the command line and the parameters
// of the run. Counted a batch at a time as the passes are made, and taken
// in as they are written: a run that stops counts what it wrote.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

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

// What the summary's comment lines say of the run.
struct stats_run {
    std::string command_line;  // as the shell would take it back
    std::string input;         // the -seq path
    std::int64_t size_lo = 0, size_hi = 0;
    std::vector<std::int64_t> min_copies;  // [size - size_lo]
    std::int64_t min_length = 0;           // 0: not given
    std::int64_t loci_gap = -1;            // negative: repeats, not loci
};

// The comment lines: "# tandoscan VERSION: COMMAND LINE", then one
// "# NAME: VALUE" line for each parameter (input, unit_sizes, min_copies
// as SIZES:COPIES groups, min_length, loci_gap; "none" for one not given).
void append_stats_head(std::string& out, const stats_run& run);

// The tallies taken in as the parts are written (a run that stops counts
// what it wrote), and the summary made from them at the end. The records
// that have repeats (or loci) are listed, by their IDs.
class stats_sink final : public text_sink {
public:
    // `head`: the comment lines (append_stats_head) the file begins with.
    explicit stats_sink(bool loci = false, std::string head = {})
        : loci_(loci), head_(std::move(head)) {}
    bool takes_text() const override { return true; }
    void take(std::string_view text) override;
    bool wants_ids() const override { return true; }
    void append_taken(std::string& out, const run_totals& totals,
                      const piece_fn& hand_on = {}) const override;

private:
    // A record, once a part names it: its index in the input tells it
    // from a record of the same ID.
    struct record_row {
        std::uint64_t index;
        std::size_t id_at, id_size;  // in ids_
        std::int64_t bases, n_bases;
    };
    // A record's tally of one unit length, as taken (merged at the end).
    struct record_length {
        std::size_t row;
        std::int64_t length;
        repeat_tally tally;
    };
    std::size_t take_record(std::string_view& text);
    void append_record_rows(std::string& out, const run_totals& totals,
                            const piece_fn& hand_on) const;

    std::map<std::int64_t, repeat_tally> by_length_;
    // By length, then motif: the rows' order.
    std::map<std::pair<std::size_t, std::string>, repeat_tally> by_motif_;
    const bool loci_;
    repeat_tally by_kind_[LOCUS_ROWS];
    const std::string head_;
    std::map<std::int64_t, repeat_tally> by_span_;  // by length in bases
    std::map<std::pair<std::int64_t, std::int64_t>, repeat_tally>
        by_copies_;  // unit length, copies
    std::map<std::tuple<std::size_t, std::string, std::int64_t>, repeat_tally> by_motif_copies_;
    std::vector<record_row> records_;  // in input order, as the parts come
    std::string ids_;
    std::vector<record_length> record_lengths_;
};

}  // namespace tandoscan
