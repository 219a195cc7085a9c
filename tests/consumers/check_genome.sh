#!/usr/bin/env bash
# A whole genome in one run: every record named by its own ID in every
# file (-names), the GFF3 file beside them, each file read by the program
# users load it into.
#   - bedtools getfasta: every BED line is its repeat, no record unknown;
#   - samtools faidx: every index line points at its flank entry, whose
#     bases are the window around the repeat;
#   - sqlite3: the keys load into a UNIQUE column (unique across records);
#   - gt gff3validator with the Sequence Ontology: the GFF3 file is valid;
#     bgzip + tabix index it as it is, region queries return the features
#     of the region, and every feature's bases are its unit repeated.
#   check_genome.sh TANDOSCAN_BINARY WORKDIR
. "$(dirname "$0")/lib.sh"
need_tools samtools bedtools sqlite3 gt bgzip tabix
bin=$1; work=$2
[ -x "$bin" ] || fail "no tandoscan binary at $bin"
rm -rf "$work"; mkdir -p "$work"; cd "$work"

# IDs longer than ten characters, sharing their first ten, with blanks
# and descriptions after them.
awk -f "$here/make_fasta.awk" |
    sed -e 's/^>chrA /\>NC_007087.2 /' -e 's/^>chrB /\>contig10000\t/' \
        -e 's/^>chrD /\>contig10001 /' -e 's/^>short1 /\>contig10002 /' > genome.fa
samtools faidx genome.fa
names=($(cut -f1 genome.fa.fai))
"$bin" -seq genome.fa -repsiz 1,20 -minrep 3 -names -header -sql g -ucsc g -morv g -gff g \
    > report.txt 2> log.txt || fail "tandoscan exited with status $?"
grep -v -e '^browser ' -e '^track ' g_tnd.bed > body.bed
[ -s body.bed ] || fail "no BED line at all"
[ "$(head -n 1 g_tnd.bed)" = "browser position NC_007087.2:1-1000000" ] ||
    fail "browser line: $(head -n 1 g_tnd.bed)"

# BED: bedtools finds every record and reads the repeat itself.
bedtools getfasta -fi genome.fa -bed g_tnd.bed -tab > getfasta.txt 2> getfasta.err ||
    fail "bedtools getfasta: $(head -n 3 getfasta.err)"
[ ! -s getfasta.err ] || fail "bedtools getfasta complains: $(head -n 3 getfasta.err)"
[ "$(lines getfasta.txt)" = "$(lines body.bed)" ] ||
    fail "bedtools returned $(lines getfasta.txt) sequences for $(lines body.bed) BED lines"
paste body.bed g_tnd.feature getfasta.txt | awk -F'\t' '
    {
        # 1-6 BED line, 7-15 feature line, 16 region, 17 bases
        if ($4 != $7 || $1 != $8) { print "line " NR ": BED " $1 " " $4 ", feature " $8 " " $7; bad = 1 }
        if (index($4, $1 "_") != 1) { print "line " NR ": key " $4 " does not begin with " $1; bad = 1 }
        text = $10; len = length(text)
        unit = substr(text, len, 1) substr(text, 1, len - 1)
        want = ""; for (i = 0; i < $11; i++) want = want unit
        if (tolower($17) != want) { print "line " NR ": " $4 ": bedtools gives " $17; bad = 1 }
    }
    END { exit bad }' || fail "BED lines do not cover their repeats"
[ "$(cut -f1 body.bed | uniq | wc -l)" = "$(cut -f1 body.bed | sort -u | wc -l)" ] ||
    fail "a record's BED lines are not together"

# Index and flank file: the entry at each offset holds the key's window.
awk '{ len = length($0) + 1 }
     /^>/ { if (n++) print key "\t" off "\t" seq; key = substr($0, 2); off = pos + len; seq = ""; pos += len; next }
     { seq = seq $0; pos += len }
     END { if (n) print key "\t" off "\t" seq }' g_tnd.tfa > entries.tsv
awk -F'\t' 'NR == FNR { size[$1] = $2; next }
    { from = $8 - 500; if (from < 0) from = 0; to = $9 + 500; if (to > size[$2]) to = size[$2]
      print $2 ":" from + 1 "-" to }' genome.fa.fai g_tnd.feature > regions.txt
samtools faidx genome.fa -r regions.txt |
    awk '/^>/ { if (n++) print seq; seq = ""; next } { seq = seq tolower($0) } END { if (n) print seq }' \
    > windows.txt
[ "$(lines g_tnd.idx)" = "$(lines body.bed)" ] && [ "$(lines entries.tsv)" = "$(lines g_tnd.idx)" ] &&
    [ "$(lines windows.txt)" = "$(lines g_tnd.idx)" ] ||
    fail "index $(lines g_tnd.idx), entries $(lines entries.tsv), windows $(lines windows.txt), BED $(lines body.bed)"
paste g_tnd.idx entries.tsv windows.txt g_tnd.feature | awk -F'\t' '
    {
        # 1-3 index line, 4-6 entry, 7 samtools window, 8.. feature line
        if ($1 != $4 || $1 != $8) { print "line " NR ": key " $1 ", entry " $4 ", feature " $8; bad = 1 }
        if ($2 != $9) { print "line " NR ": label " $2 ", feature " $9; bad = 1 }
        if ($3 != $5) { print "line " NR ": offset " $3 ", entry at " $5; bad = 1 }
        if ($6 != $7) { print "line " NR ": " $1 ": flank bases differ from samtools faidx"; bad = 1 }
    }
    END { exit bad }' || fail "flank file or index"

# SQLite: the keys are unique across the genome.
sqlite3 -bail keys.db "CREATE TABLE k (repeat_key TEXT NOT NULL UNIQUE, label TEXT, flank_offset INTEGER);" \
    ".mode tabs" ".import g_tnd.idx k" 2> sqlite.err || fail "keys are not unique: $(head -n 3 sqlite.err)"
[ "$(sqlite3 keys.db 'SELECT count(*) FROM k;')" = "$(lines g_tnd.idx)" ] || fail "rows lost on import"

# GFF3: valid, indexable as it is, and every feature is its repeat.
gt gff3validator -typecheck so g_tnd.gff3 > gt.out 2>&1 || fail "gt gff3validator: $(head -n 5 gt.out)"
grep -v '^#' g_tnd.gff3 > features.gff3
[ "$(lines features.gff3)" = "$(lines body.bed)" ] ||
    fail "$(lines features.gff3) GFF3 features for $(lines body.bed) BED lines"
bgzip -c g_tnd.gff3 > g_tnd.gff3.gz && tabix -p gff g_tnd.gff3.gz 2> tabix.err ||
    fail "tabix -p gff: $(head -n 3 tabix.err)"
for name in "${names[@]}"; do
    size=$(awk -v n="$name" '$1 == n { print $2 }' genome.fa.fai)
    from=$((size / 3 + 1)); to=$((size / 3 + 2000))
    tabix g_tnd.gff3.gz "$name:$from-$to" > got.gff3 2> tabix.err || fail "tabix query $name: $(head -n 2 tabix.err)"
    awk -F'\t' -v n="$name" -v a="$from" -v b="$to" '$1 == n && $4 <= b && $5 >= a' features.gff3 > want.gff3
    cmp -s got.gff3 want.gff3 || fail "tabix $name:$from-$to returns $(lines got.gff3) features, the file holds $(lines want.gff3)"
done
awk -F'\t' '{ print $1 ":" $4 "-" $5 }' features.gff3 > gff_regions.txt
samtools faidx genome.fa -r gff_regions.txt |
    awk '/^>/ { if (n++) print seq; seq = ""; next } { seq = seq tolower($0) } END { if (n) print seq }' \
    > gff_bases.txt
paste features.gff3 gff_bases.txt | awk -F'\t' '
    {
        split($9, kv, ";"); unit = ""; copies = 0
        for (i in kv) { split(kv[i], p, "="); if (p[1] == "rpt_unit_seq") unit = p[2]; if (p[1] == "copies") copies = p[2] }
        want = ""; for (i = 0; i < copies; i++) want = want unit
        if ($10 != want) { print "feature " NR " (" $9 "): samtools gives " $10; bad = 1 }
        if (prev_seq == $1 && ($4 < prev_start || ($4 == prev_start && $5 < prev_end))) {
            print "feature " NR " is out of order"; bad = 1 }
        prev_seq = $1; prev_start = $4; prev_end = $5
    }
    END { exit bad }' || fail "GFF3 features are not their repeats, or not in order"
# Minimum copies per size: each size's report lines are those of a run of
# that size alone with its own minimum.
"$bin" -seq genome.fa -repsiz 1,6 -copies 8,5,4,3 -minlen 10 > per_size.txt 2> /dev/null ||
    fail "tandoscan -copies exited with status $?"
for size in 1 2 3 4 5 6; do
    min=$(( size <= 4 ? (size == 1 ? 8 : size == 2 ? 5 : size == 3 ? 4 : 3) : 3 ))
    by_length=$(( (10 + size - 1) / size )); [ "$by_length" -gt "$min" ] && min=$by_length
    "$bin" -seq genome.fa -repsiz "$size" -minrep "$min" > alone.txt 2> /dev/null || fail "size $size alone"
    grep -e " LENGTH $size TIMES " per_size.txt > got.txt || true
    cmp -s got.txt alone.txt || fail "size $size under -copies differs from -minrep $min alone"
done

passed "genome: ${#names[@]} records, $(lines body.bed) repeats in every file, read by bedtools, samtools, sqlite3, gt and tabix"
