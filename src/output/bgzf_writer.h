// A finished text file made into a BGZF file with a tabix index beside it,
// so that `tabix FILE chr:from-to` reads it straight away. The text and the
// files are the caller's; this room compresses and indexes only.
#pragma once

#include <string>

#include "output/output_file.h"
#include "cli/tabix_kind.h"

namespace tandoscan {

// The index a file got.
enum class index_made { none, tbi, csi };

// Writes every byte of `plain` (flushed and settled first) as BGZF blocks
// into the file at `gz_path` (emptied first), blocks compressed by
// `threads` threads at once, and its tabix index, made from the lines as
// they are compressed (no second reading): a .tbi index into `tbi_path`,
// or a .csi one into `csi_path` when a position is too large for .tbi
// (2^29). The lines must come sorted by region as tabix wants them.
// index_made::none (errno set) on failure.
index_made bgzip_and_index(output_file& plain, const std::string& gz_path,
                           const std::string& tbi_path, const std::string& csi_path,
                           tabix_kind kind, int threads);

}  // namespace tandoscan
