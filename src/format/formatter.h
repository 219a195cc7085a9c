// What every output's formatter is: a pass hands it batches of repeats and
// it appends their lines to a buffer. Formatters never touch a file; the
// driver writes what they made.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scan/repeat_table.h"

namespace tandoscan {

struct locus_batch;

// The record a pass belongs to, as the formatters see it.
struct record_view {
    std::string_view name;  // the report's name: the header's first characters
    const char* dna;        // the bases, zero bytes after the last
    std::int64_t bases;
    std::string_view id;       // the header up to its first blank
    std::int64_t n_bases = 0;  // the bases that are `n`
    std::uint64_t index = 0;   // in the input, from 0
};

// How a file names the record a line belongs to: by one label for every
// record, or by each record's own ID.
struct record_label {
    std::string fixed;
    bool by_id = false;
    std::string_view of(const record_view& r) const {
        return by_id ? r.id : std::string_view(fixed);
    }
};

// Where an entry of a part's text begins, and how long its key is: text
// that another output points into (the index names where each flank entry
// lies), known for good only once the parts before it are placed.
struct entry_mark {
    std::uint64_t header_pos;  // offset of the entry's '>' within the part's text
    std::uint64_t key_length;
};

// What the whole run read, for the files that end with a summary.
struct run_totals {
    std::int64_t records = 0;  // records read, with bases or without
    std::int64_t bases = 0;    // bases of all of them
    std::int64_t n_bases = 0;  // those of them that are `n`
};

// What every output's lines are made by: its head, the lines of a batch
// of repeats, a pass's progress lines, its tail. What the writing side
// does beyond writing the text (separators, heads that name or list
// records, text counted instead of written, text made from another
// output's) is the output's sink (sink.h).
class formatter {
public:
    virtual ~formatter() = default;

    // Lines at the top of the file.
    virtual void append_head(std::string& /*out*/) const {}

    // A sorted output takes the kept repeats of every unit size at once, a
    // range of the record at a time, sorted by start, then end, then unit
    // length (ids are not ranks there). The others take one unit size's
    // pass at a time.
    virtual bool sorted() const { return false; }

    // Appends the lines of the batch's kept repeats (id not negative) to
    // `text`, noting in `marks` the entries others point into; returns how
    // many repeats it wrote.
    virtual std::int64_t append_batch(const repeat_table& /*batch*/, const record_view& /*record*/,
                                      std::string& /*text*/,
                                      std::vector<entry_mark>& /*marks*/) const {
        return 0;
    }

    // A writer of loci is a sorted output that takes loci (locus_notes.h)
    // instead of repeats, a batch at a time, in order; returns how many it
    // wrote.
    virtual bool takes_loci() const { return false; }
    virtual std::int64_t append_loci(const locus_batch& /*batch*/, const record_view& /*record*/,
                                     std::string& /*text*/) const {
        return 0;
    }
    // The pass's progress lines, once all of its repeats are written.
    virtual void append_progress(std::string& /*log*/, std::int64_t /*written*/) const {}

    // Lines at the end of the file, once the whole input has been read.
    virtual void append_tail(std::string& /*out*/, const run_totals& /*totals*/) const {}
    // Progress lines at the end of the run (what was left out, and why).
    virtual void append_end_log(std::string& /*log*/) const {}
};

}  // namespace tandoscan
