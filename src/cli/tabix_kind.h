// How the lines of a file name their regions, as tabix reads them: what the
// table of outputs gives each compressed file and the compressor indexes.
#pragma once

namespace tandoscan {

enum class tabix_kind {
    none,
    gff,        // GFF3: columns 1, 4 and 5, 1-based, inclusive; '#' lines skipped
    bed,        // BED: columns 1, 2 and 3, 0-based, half-open
    one_based,  // columns 1, 2 and 3, 1-based, inclusive (HipSTR, GangSTR)
};

}  // namespace tandoscan
