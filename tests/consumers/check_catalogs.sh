#!/usr/bin/env bash
# The genotyper catalogs of one run over a multi-record genome, each line
# checked against the genome itself: samtools faidx of the line's region
# must be its motif repeated its number of copies. Also: IDs unique, lines
# sorted within each record by start, bgzip + tabix take the BED catalogs,
# python's json module reads the ExpansionHunter catalog, and the summary's
# totals are the counts of the report of the same run.
#   check_catalogs.sh TANDOSCAN_BINARY WORKDIR
. "$(dirname "$0")/lib.sh"
need_tools samtools bgzip tabix python3
bin=$1; work=$2
[ -x "$bin" ] || fail "no tandoscan binary at $bin"
rm -rf "$work"; mkdir -p "$work"; cd "$work"

awk -f "$here/make_fasta.awk" | sed -e 's/^>chrB /\>NC_007087.2 /' > genome.fa
samtools faidx genome.fa
"$bin" -seq genome.fa -repsiz 1,12 -copies 6,4,3 -trgt c -hipstr c -longtr c -gangstr c -eh c -stats c \
    > report.txt 2> log.txt || fail "tandoscan exited with status $?"

# Each catalog as: chrom, 0-based start, end, motif, copies, id.
awk -F'\t' '{ split($4, kv, ";"); id = ""; motif = ""
              for (i in kv) { split(kv[i], p, "="); if (p[1] == "ID") id = p[2]; if (p[1] == "MOTIFS") motif = p[2] }
              print $1 "\t" $2 "\t" $3 "\t" motif "\t" ($3 - $2) / length(motif) "\t" id }' c_tnd.trgt.bed > trgt.tsv
awk -F'\t' '{ print $1 "\t" $2 - 1 "\t" $3 "\t" "." "\t" $5 "\t" $6 "\t" $4 }' c_tnd.hipstr.bed > hipstr.tsv
awk -F'\t' '{ print $1 "\t" $2 - 1 "\t" $3 "\t" $5 "\t" ($3 - $2 + 1) / $4 "\t" NR }' c_tnd.gangstr.bed > gangstr.tsv
awk -F'\t' '{ print $1 "\t" $2 - 1 "\t" $3 "\t" $4 "\t" ($3 - $2 + 1) / length($4) "\t" $5 }' c_tnd.longtr.bed > longtr.tsv
python3 - c_tnd.eh.json > eh.tsv <<'PY' || fail "python3 json cannot read the ExpansionHunter catalog"
import json, re, sys
loci = json.load(open(sys.argv[1]))
assert isinstance(loci, list)
for l in loci:
    assert set(l) == {"LocusId", "LocusStructure", "ReferenceRegion", "VariantType"}, l
    assert l["VariantType"] == "Repeat", l
    m = re.fullmatch(r"\(([ACGTBDHKMNSRVWY]+)\)\*", l["LocusStructure"]); assert m, l
    chrom, start, end = re.fullmatch(r"([^:-]+):(\d+)-(\d+)", l["ReferenceRegion"]).groups()
    motif = m.group(1)
    print(f"{chrom}\t{start}\t{end}\t{motif}\t{(int(end) - int(start)) / len(motif)}\t{l['LocusId']}")
PY

for cat in trgt hipstr longtr gangstr eh; do
    [ -s "$cat.tsv" ] || fail "the $cat catalog is empty"
    # Sorted within each record, records in input order, IDs unique.
    awk -F'\t' 'NR == FNR { order[$1] = NR; next }
        { if (order[$1] < last_rec || (order[$1] == last_rec && $2 < last_start)) { print "line " FNR " out of order"; bad = 1 }
          last_rec = order[$1]; last_start = $2
          if ($6 in seen) { print "ID " $6 " twice"; bad = 1 } seen[$6] = 1 }
        END { exit bad }' genome.fa.fai "$cat.tsv" || fail "$cat catalog: order or IDs"
    awk -F'\t' '{ print $1 ":" $2 + 1 "-" $3 }' "$cat.tsv" > regions.txt
    samtools faidx genome.fa -r regions.txt |
        awk '/^>/ { if (n++) print seq; seq = ""; next } { seq = seq toupper($0) } END { if (n) print seq }' > bases.txt
    [ "$(lines bases.txt)" = "$(lines "$cat.tsv")" ] || fail "$cat: samtools read $(lines bases.txt) regions"
    paste "$cat.tsv" bases.txt | awk -F'\t' -v c="$cat" '
        {
            copies = $5; motif = $4
            if (motif == ".") motif = substr($NF, 1, $7)   # HipSTR names no motif: its period
            if (copies != int(copies)) { print c " line " NR ": " copies " copies"; bad = 1; next }
            want = ""; for (i = 0; i < copies; i++) want = want motif
            if ($NF != want) { print c " line " NR ": " $1 ":" $2 "-" $3 " holds " $NF ", not " copies " x " motif; bad = 1 }
        }
        END { exit bad }' || fail "$cat catalog lines are not their repeats"
done

# The BED catalogs index as they are.
# (HipSTR's and GangSTR's columns are 1-based and inclusive.)
for bed in c_tnd.trgt.bed c_tnd.hipstr.bed c_tnd.longtr.bed c_tnd.gangstr.bed; do
    columns="-s 1 -b 2 -e 3"; [ $bed = c_tnd.trgt.bed ] && columns="-p bed"
    bgzip -c "$bed" > "$bed.gz" && tabix $columns "$bed.gz" 2> tabix.err ||
        fail "tabix $bed: $(head -n 2 tabix.err)"
    tabix "$bed.gz" NC_007087.2:20000-30000 > got.txt || fail "tabix query of $bed"
    awk -F'\t' -v one=$([ $bed = c_tnd.trgt.bed ] && echo 0 || echo 1) \
        '$1 == "NC_007087.2" && $2 + 1 - one <= 30000 && $3 >= 20000' "$bed" > want.txt
    [ -s want.txt ] && cmp -s got.txt want.txt || fail "tabix query of $bed: $(lines got.txt) lines, want $(lines want.txt)"
done

# HipSTR leaves out periods above 9, and says how many.
left=$(sed -n 's/^ HipSTR catalog: \([0-9]*\) repeats left out.*/\1/p' log.txt)
want=$(awk -F'\t' 'length($4) > 9 || $3 - $2 < 2' gangstr.tsv | wc -l)
[ "$left" = "$want" ] || fail "HipSTR catalog: $left left out, the GangSTR catalog has $want such lines"
[ "$(lines c_tnd.hipstr.bed)" = "$(( $(lines c_tnd.gangstr.bed) - want ))" ] || fail "HipSTR lines"

# TRGT leaves out what TRGT refuses (room for 250-base flanks past a
# 0-based start above 250, a record ID without ':' or '-', motifs of
# ACGTN), and says how many.
left=$(sed -n 's/^ TRGT catalog: \([0-9]*\) repeats left out.*/\1/p' log.txt)
awk -F'\t' 'NR == FNR { len[$1] = $2; next }
    $2 <= 250 || $3 + 250 > len[$1] || $1 ~ /[:-]/ || toupper($4) !~ /^[ACGTN]+$/' \
    genome.fa.fai gangstr.tsv > trgt_out.tsv
[ "$left" = "$(lines trgt_out.tsv)" ] && [ "$left" -gt 0 ] ||
    fail "TRGT catalog: $left left out, the GangSTR catalog has $(lines trgt_out.tsv) such lines"
[ "$(lines c_tnd.trgt.bed)" = "$(( $(lines c_tnd.gangstr.bed) - left ))" ] || fail "TRGT lines"

# The summary's totals are the report's counts.
awk -F'\t' -v r="$(grep -c ' Repeat: PATTERN ' report.txt)" \
    -v b="$(awk '{ s += $2 } END { print s }' genome.fa.fai)" -v n="$(lines genome.fa.fai)" '
    NR == 1 { next }
    $1 == "total" { if ($3 != r || $8 != n || $9 != b) { print "total row " $0 ", report " r " records " n " bases " b; bad = 1 } }
    $1 == "unit_length" { sum += $3 }
    END { if (sum != r) { print "unit lengths add up to " sum; bad = 1 } exit bad }' c_tnd.stats.tsv ||
    fail "summary totals"
for size in 1 2 3 7; do
    got=$(awk -F'\t' -v k="$size" '$1 == "unit_length" && $2 == k { print $3 }' c_tnd.stats.tsv)
    want=$(grep -c " LENGTH $size TIMES " report.txt || true)
    [ "${got:-0}" = "$want" ] || fail "summary: $got repeats of unit length $size, the report has $want"
done
passed "catalogs: $(lines trgt.tsv) TRGT, $(lines hipstr.tsv) HipSTR, $(lines longtr.tsv) LongTR, $(lines gangstr.tsv) GangSTR, $(lines eh.tsv) ExpansionHunter lines checked with samtools faidx"
