// What every task of a run yields: parts. A part holds one text per output
// and the progress lines, and a list of cuts saying where, within those
// texts, a record begins, a part of a pass ends and a pass ends. A group of
// small records is one part with many cuts; a dense pass is many parts.
// Parts are made on any thread, in any order, and written in order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "format/formatter.h"
#include "input/fasta_reader.h"

namespace tandoscan {

// A record as the writing side sees it where it begins.
struct record_entry {
    record_view view;         // its bases and ID live as long as the part that names it
    std::uint64_t index = 0;  // in the input, from 0
    read_status status = read_status::record;  // not `record`: the input ends here
};

struct cut {
    enum class kind : std::uint8_t {
        record,  // a record begins (its read lines are before the cut)
        part,    // a part of a pass ends
        pass,    // a pass ends (the last part of the sorted outputs, too)
    };
    kind what;
    // A record: its entry in the part's list. A pass whose progress lines
    // are made when it is written (a pass in pieces, whose pieces each
    // know only what they kept): its count of repeats, else -1.
    std::int64_t value;
};

struct part {
    std::vector<std::string> texts;  // one per output, in the order of the run's list
    std::vector<entry_mark> marks;   // the entries of the one output that has them
    std::string log;                 // progress lines
    std::vector<cut> cuts;
    // Where each cut lies: [cut][output texts, then the log, then the marks].
    std::vector<std::uint64_t> at;
    std::vector<record_entry> records;
    // Repeats kept by this part of a pass in pieces (see cut::value).
    std::int64_t kept = 0;
    // What the records' views point into.
    std::shared_ptr<const void> keep;

    // The memory it holds (its texts' room, which may be more than they
    // hold: see text_pool).
    std::uint64_t bytes() const {
        std::uint64_t n =
            log.capacity() + marks.size() * sizeof(entry_mark) + at.size() * sizeof(std::uint64_t);
        for (const std::string& t : texts) n += t.capacity();
        return n;
    }
    bool empty() const {
        if (!cuts.empty() || !log.empty() || !marks.empty()) return false;
        for (const std::string& t : texts)
            if (!t.empty()) return false;
        return true;
    }
};

}  // namespace tandoscan
