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

// The record a pass belongs to, as the formatters see it.
struct record_view {
    std::string_view name;  // the report's name: the header's first characters
    const char* dna;        // the bases, zero bytes after the last
    std::int64_t bases;
    std::string_view id;    // the header up to its first blank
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

// One part of a pass: the text of every output, in the order of the run's
// list of outputs, and the pass's progress lines. Parts are made in any
// order, on any thread, and written in order.
struct pass_output {
    std::vector<std::string> texts;
    std::vector<entry_mark> marks;  // the entries of the one output that has them
    std::string log;
};

// What the whole run read, for the files that end with a summary.
struct run_totals {
    std::int64_t records = 0;  // records read, with bases or without
    std::int64_t bases = 0;    // bases of all of them
};

class formatter {
public:
    virtual ~formatter() = default;

    // Lines at the top of the file, written once when it is opened, or,
    // when they name a record, once the first record is there (`first`;
    // null when the input held none).
    virtual void append_head(std::string& /*out*/, const record_view* /*first*/) const {}
    virtual bool head_names_a_record() const { return false; }

    // A sorted output takes the kept repeats of every unit size at once, a
    // range of the record at a time, sorted by start, then end, then unit
    // length (ids are not ranks there). The others take one unit size's
    // pass at a time.
    virtual bool sorted() const { return false; }

    // An output whose head lists every record it holds: its lines are kept
    // aside and the file is made at the end, the head first. Appends the
    // head line of a record that has lines in it.
    virtual bool head_lists_records() const { return false; }
    virtual void append_record_head(std::string& /*out*/, const record_view& /*record*/) const {}
    // Appends the lines of the batch's kept repeats (id not negative) to
    // `text`, noting in `marks` the entries others point into; returns how
    // many repeats it wrote.
    virtual std::int64_t append_batch(const repeat_table& batch, const record_view& record,
                                      std::string& text,
                                      std::vector<entry_mark>& marks) const = 0;
    // The pass's progress lines, once all of its repeats are written.
    virtual void append_progress(std::string& /*log*/, std::int64_t /*written*/) const {}

    // Lines at the end of the file, once the whole input has been read.
    virtual void append_tail(std::string& /*out*/, const run_totals& /*totals*/) const {}
    // Written between the text of two parts when both have some (a JSON
    // array's comma).
    virtual std::string_view separator() const { return {}; }
    // Progress lines at the end of the run (what was left out, and why).
    virtual void append_end_log(std::string& /*log*/) const {}

    // An output whose lines depend on where another file stands when the
    // part is written (the index points into the flank file) makes them
    // then, from that output's text, marks and file offset.
    virtual bool made_when_written() const { return false; }
    virtual std::size_t source_output() const { return 0; }
    virtual void append_when_written(std::string& /*out*/, const record_view& /*record*/,
                                     std::string_view /*source_text*/,
                                     std::span<const entry_mark> /*marks*/,
                                     std::uint64_t /*source_offset*/) const {}

    // An output made at the end from what was written of the passes (the
    // summary): a part's text holds what the part adds to it, taken in by
    // `take_written` when the part is written, in place of being written.
    virtual bool counted_when_written() const { return false; }
    virtual void take_written(std::string_view /*text*/) const {}
};

}  // namespace tandoscan
