// Everything one pass writes, gathered before it is handed to the files,
// so that passes can be computed in any order and still leave in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tandoscan {

// Where an entry of the flank text begins, and how long its key is. The
// index line needs the file offset of the entry's first base, which is
// only known once the entries before it are placed.
struct flank_entry {
    std::uint64_t header_pos;  // offset of the '>' within `flank`
    std::uint64_t key_length;
};

struct pass_output {
    std::string report;   // standard output
    std::string log;      // standard error
    std::string flank;    // flank FASTA entries
    std::vector<flank_entry> flank_entries;
    std::string feature;  // feature file lines
    std::string bed;      // BED lines

    void clear() {
        report.clear();
        log.clear();
        flank.clear();
        flank_entries.clear();
        feature.clear();
        bed.clear();
    }
};

}  // namespace tandoscan
