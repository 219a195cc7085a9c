// A finished text file made into a BGZF file with a tabix index beside it,
// so that `tabix FILE chr:from-to` reads it straight away. The text and the
// files are the caller's; this room compresses and indexes only.
#pragma once

#include <string>

#include "output_file.h"

namespace tandoscan {

// How the lines of a file name their regions, as tabix reads them.
enum class tabix_kind {
    none,
    gff,        // GFF3: columns 1, 4 and 5, 1-based, inclusive; '#' lines skipped
    bed,        // BED: columns 1, 2 and 3, 0-based, half-open
    one_based,  // columns 1, 2 and 3, 1-based, inclusive (HipSTR, GangSTR)
};

// Writes every byte of `plain` (flushed and settled first) BGZF-compressed
// into the file at `gz_path` (emptied first), `threads` compressing at
// once. False (errno set) on failure.
bool bgzip_file(output_file& plain, const std::string& gz_path, int threads);

// Builds the index of the BGZF file at `gz_path` into `index_path`: a .tbi
// index, or with `csi` a .csi one (which takes positions past 2^29). False
// when it cannot, among others when a position is too large for .tbi.
bool index_bgzf(const std::string& gz_path, const std::string& index_path, tabix_kind kind,
                bool csi, int threads);

}  // namespace tandoscan
