#!/usr/bin/env bash
# Feature file: column 6 is stop - start, column 4 holds `length` bases,
# and the positions do not move with the offset (runs with -off 0 and
# -off 1000), nor do the index and flank files; the BED file moves by
# exactly the offset.
#   check_feature.sh TANDOSCAN_BINARY WORKDIR
. "$(dirname "$0")/lib.sh"
need_tools samtools
prepare "$1" "$2"

awk -F'\t' '
    {
        if (NF != 9) { print "all.feature:" NR ": " NF " columns"; bad = 1; next }
        if ($6 != $9 - $8) { print "all.feature:" NR ": " $1 ": column 6 is " $6 ", stop - start " $9 - $8; bad = 1 }
        if ($6 % $5 != 0) { print "all.feature:" NR ": " $1 ": length " $6 " is no multiple of " $5 " copies"; bad = 1; next }
        len = $6 / $5
        if (length($4) != len || $4 !~ /^[acgt]+$/) { print "all.feature:" NR ": " $1 ": unit " $4 " is not " len " bases"; bad = 1 }
        if ($3 != "ZAF_STR" || $7 != "+") { print "all.feature:" NR ": columns 3 and 7: " $3 " " $7; bad = 1 }
        unit = len <= 16 ? $4 : len
        if ($1 != $2 "_" $8 "_" unit "_" $5) { print "all.feature:" NR ": key " $1; bad = 1 }
    }
    END { exit bad }' all.feature || fail "feature lines"

for name in "${names[@]}"; do
    for ext in feature idx tfa; do
        cmp -s "runs/off0/${name}_tnd.$ext" "runs/off1000/${name}_tnd.$ext" ||
            fail "${name}_tnd.$ext differs between -off 0 and -off 1000"
    done
    # Shift the -off 1000 BED back and it must be the -off 0 one.
    awk -F'\t' -v OFS='\t' '
        /^browser / { split($0, p, /[:-]/); print "browser position " substr(p[1], 18) ":" p[2] - 1000 "-" p[3] - 1000; next }
        /^track / { print; next }
        { n = split($4, k, "_"); k[n - 2] -= 1000; key = k[1]; for (i = 2; i <= n; i++) key = key "_" k[i]
          print $1, $2 - 1000, $3 - 1000, key, $5, $6 }' "runs/off1000/${name}_tnd.bed" > shifted.bed
    cmp -s shifted.bed "runs/off0/${name}_tnd.bed" ||
        fail "${name}_tnd.bed with -off 1000 is not the -off 0 file moved by 1000: $(diff shifted.bed "runs/off0/${name}_tnd.bed" | head -4)"
done
# Positions agree with the BED file, which bedtools checks against the sequence.
paste all.feature all.bed | awk -F'\t' '$8 != $11 + 1 || $9 != $12 + 1 { print "all.feature:" NR ": " $1 " at " $8 "-" $9 ", BED " $11 "-" $12; bad = 1 } END { exit bad }' ||
    fail "feature positions and BED positions disagree"
passed "feature: $(lines all.feature) feature lines of ${#names[@]} records checked, offsets 0 and 1000 compared"
