#!/usr/bin/env bash
# The compressed GFF3 file and BED catalogs (-bgzip) of a multi-record
# genome, read by bgzip and tabix: each file passes `bgzip -t`, holds the
# bytes of the same run without -bgzip, and every region query of tabix
# over its index gives the lines of the uncompressed file that overlap
# the region. An index of the other kind from before is gone afterwards.
#   check_bgzip.sh TANDOSCAN_BINARY WORKDIR
. "$(dirname "$0")/lib.sh"
need_tools samtools bgzip tabix
bin=$1; work=$2
[ -x "$bin" ] || fail "no tandoscan binary at $bin"
rm -rf "$work"; mkdir -p "$work"; cd "$work"

awk -f "$here/make_fasta.awk" > genome.fa
samtools faidx genome.fa
outs=(-gff c -trgt c -hipstr c -longtr c -gangstr c)
"$bin" -seq genome.fa -repsiz 1,12 -copies 6,4,3 "${outs[@]}" > /dev/null 2> plain.log ||
    fail "tandoscan exited with status $?"
mkdir z
: > z/c_tnd.gff3.gz.csi  # stale, from an earlier run
(cd z && "$bin" -seq ../genome.fa -repsiz 1,12 -copies 6,4,3 "${outs[@]}" -bgzip -threads 3 \
    > /dev/null 2> ../z.log) || fail "tandoscan -bgzip exited with status $?"
[ ! -e z/c_tnd.gff3.gz.csi ] || fail "the stale .csi index is still there"
[ -z "$(find z -name '.*')" ] || fail "temporary files left: $(find z -name '.*')"

# kind: columns of start and end, and whether the start is 0-based
declare -A base=([gff3]=1 [trgt.bed]=0 [hipstr.bed]=1 [longtr.bed]=1 [gangstr.bed]=1)
declare -A endcol=([gff3]=5 [trgt.bed]=3 [hipstr.bed]=3 [longtr.bed]=3 [gangstr.bed]=3)
declare -A startcol=([gff3]=4 [trgt.bed]=2 [hipstr.bed]=2 [longtr.bed]=2 [gangstr.bed]=2)
regions=()
while IFS=$'\t' read -r name length _; do
    for from in 1 $((length / 3)) $((length / 2)) $((length - 500)); do
        [ "$from" -ge 1 ] || from=1
        regions+=("$name:$from-$((from + 2000))")
    done
done < genome.fa.fai
for kind in gff3 trgt.bed hipstr.bed longtr.bed gangstr.bed; do
    : > "found.$kind"
    # Besides: the bases at either end of every 40th line, and the bases
    # just outside them, where 0- and 1-based numbering part.
    mapfile -t edges < <(awk -F'\t' -v z="${base[$kind]}" -v sc="${startcol[$kind]}" \
        -v ec="${endcol[$kind]}" '!/^#/ && ++n % 40 == 0 {
            s = $sc + (z == 0 ? 1 : 0); e = $ec
            for (p = s - 1; p <= e + 1; p += (p == s ? e - s : 1)) if (p >= 1) print $1 ":" p "-" p }' \
        "c_tnd.$kind")
    f=z/c_tnd.$kind.gz
    [ -s "$f" ] && [ -s "$f.tbi" ] || fail "$f or its .tbi index is missing"
    bgzip -t "$f" || fail "bgzip -t refuses $f"
    zcat "$f" | cmp -s - "c_tnd.$kind" || fail "$f does not hold the bytes of c_tnd.$kind"
    for region in "${regions[@]}" "${edges[@]}"; do
        chrom=${region%%:*}; span=${region#*:}; from=${span%-*}; to=${span#*-}
        tabix "$f" "$region" > got.txt || fail "tabix $f $region failed"
        awk -F'\t' -v c="$chrom" -v from="$from" -v to="$to" -v z="${base[$kind]}" \
            -v sc="${startcol[$kind]}" -v ec="${endcol[$kind]}" \
            '!/^#/ && $1 == c { s = $sc + (z == 0 ? 1 : 0); if (s <= to && $ec >= from) print }' \
            "c_tnd.$kind" > want.txt
        cmp -s got.txt want.txt || fail "tabix $f $region: $(wc -l < got.txt) lines, want $(wc -l < want.txt)"
        cat got.txt >> "found.$kind"
    done
    [ -s "found.$kind" ] || fail "no query of $kind found a line"
done
passed "consumers.bgzip: bgzip -t, same bytes, and tabix queries of regions and line ends on 4 files"
