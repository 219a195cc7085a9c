#!/usr/bin/env bash
# bedtools getfasta over the BED file (0-based, half-open) must return, for
# every line, exactly the repeat: its unit repeated `times` times. The unit
# is read from the feature file's column 4, whose text begins at the
# repeat's second base, so the repeat's own unit is that text rotated right
# by one base.
#   check_bed.sh TANDOSCAN_BINARY WORKDIR
. "$(dirname "$0")/lib.sh"
need_tools samtools bedtools
prepare "$1" "$2"

# With the browser and track lines in front, as the runs write them.
: > getfasta.txt
for name in "${names[@]}"; do
    bedtools getfasta -fi input.fa -bed "runs/off0/${name}_tnd.bed" -tab >> getfasta.txt ||
        fail "bedtools getfasta refused runs/off0/${name}_tnd.bed"
done
[ "$(lines getfasta.txt)" = "$(lines all.bed)" ] ||
    fail "bedtools returned $(lines getfasta.txt) sequences for $(lines all.bed) BED lines"

paste all.bed all.feature getfasta.txt | awk -F'\t' '
    {
        # 1-6 BED line, 7-15 feature line, 16 region, 17 bases
        if (NF != 17) { print "all.bed:" NR ": " NF " columns"; bad = 1; next }
        if ($4 != $7) { print "all.bed:" NR ": key " $4 ", feature line " $7; bad = 1 }
        if ($5 != "1000" || $6 != "+") { print "all.bed:" NR ": score/strand " $5 " " $6; bad = 1 }
        if ($16 != $1 ":" $2 "-" $3) { print "all.bed:" NR ": bedtools read " $16; bad = 1 }
        text = $10; len = length(text)
        unit = substr(text, len, 1) substr(text, 1, len - 1)
        want = ""; for (i = 0; i < $11; i++) want = want unit
        if (tolower($17) != want) { print "all.bed:" NR ": " $4 ": bedtools gives " $17 ", the repeat is " want; bad = 1 }
    }
    END { exit bad }' || fail "BED lines do not cover their repeats"
passed "bed: $(lines all.bed) BED lines of ${#names[@]} records checked with bedtools getfasta"
