#!/usr/bin/env bash
# Every index line's offset points at the first base of its entry in the
# flank file, and the entry's bases are what samtools faidx reads from the
# input over the repeat's window.
#   check_flank_index.sh TANDOSCAN_BINARY WORKDIR
. "$(dirname "$0")/lib.sh"
need_tools samtools
prepare "$1" "$2"
verify_flank_index
passed "flank+index: $(lines verified.tsv) index lines and flank entries of ${#names[@]} records checked with samtools faidx"
