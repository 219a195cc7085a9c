#!/usr/bin/env bash
# The many-genomes workflow run by Snakemake on three tiny genomes (one of
# them gzip, one whose path holds a space): each genome's files are those
# of a direct run of the binary, the tabix indexes answer a region query,
# the gathered table has each genome's totals and a row per unit length
# with the run's parameters; a failed job leaves no file that looks
# complete, and under --keep-going the other genomes finish; a sheet that
# is missing or wrong is refused with a message and no traceback; the
# shipped settings plan a run; and a sheet of a thousand genomes is planned
# without error.
#   check_workflow.sh TANDOSCAN_BINARY WORKDIR
set -euo pipefail
export LC_ALL=C
bin=$1; work=$2
here=$(cd "$(dirname "$0")" && pwd)
snakefile=$here/../../workflow/Snakefile
fail() { echo "FAIL: $*" >&2; exit 1; }
for t in snakemake bgzip tabix; do
    command -v "$t" >/dev/null 2>&1 || { echo "SKIP: $t is not installed"; exit 77; }
done
rm -rf "$work"; mkdir -p "$work"; cd "$work"
export XDG_CACHE_HOME=$work/cache HOME=$work

# Three genomes of a few records, cut from the generated test genome.
awk -f "$here/../consumers/make_fasta.awk" > all.fa
mkdir "my genomes"
awk '/^>/ { n++ } n >= 1 && n <= 2' all.fa > "my genomes/alpha.fa"
awk '/^>/ { n++ } n >= 3 && n <= 5' all.fa > beta.fa
awk '/^>/ { n++ } n >= 6' all.fa | gzip -c > gamma.fa.gz
printf 'genome\tfasta\nalpha\tmy genomes/alpha.fa\nbeta\tbeta.fa\ngamma\tgamma.fa.gz\n' > samples.tsv

status=0
snakemake -s "$snakefile" --cores 2 --quiet \
    --config samples=samples.tsv tandoscan="$bin" outdir=out threads=2 bed_catalog=gangstr \
    'catalogs=[trgt,eh]' > snakemake.log 2>&1 || status=$?
[ "$status" = 0 ] || { tail -n 30 snakemake.log >&2; fail "snakemake exited with status $status"; }

rows=0
for g in alpha beta gamma; do
    fasta=$g.fa; [ "$g" = gamma ] && fasta=gamma.fa.gz; [ "$g" = alpha ] && fasta="my genomes/alpha.fa"
    mkdir -p direct
    "$bin" -seq "$fasta" -repsiz 1,6 -copies 10,6,4,3 -minlen 9 -names -gff direct/$g -gangstr direct/$g \
        -stats direct/$g -trgt direct/$g -eh direct/$g -threads 1 > direct/$g.str 2> /dev/null ||
        fail "direct run of $g"
    cmp -s direct/$g.str out/$g/$g.str || fail "$g: the report differs from a direct run"
    for f in trgt.bed eh.json; do
        cmp -s direct/${g}_tnd.$f out/$g/${g}_tnd.$f || fail "$g: ${g}_tnd.$f differs from a direct run"
    done
    # The summary names its command line (the paths and threads of its run).
    cmp -s <(grep -v '^# tandoscan ' direct/${g}_tnd.stats.tsv) <(grep -v '^# tandoscan ' out/$g/${g}_tnd.stats.tsv) ||
        fail "$g: ${g}_tnd.stats.tsv differs from a direct run"
    for kind in gff3 gangstr.bed; do
        [ ! -e out/$g/${g}_tnd.$kind ] || fail "$g: the unindexed ${g}_tnd.$kind is left behind"
        bgzip -dc out/$g/${g}_tnd.$kind.gz | cmp -s - direct/${g}_tnd.$kind ||
            fail "$g: ${g}_tnd.$kind.gz is not the direct run's file"
        # A region query through the index: the lines of the first record
        # that overlap its first 50 kb.
        rec=$(awk '!/^#/ { print $1; exit }' direct/${g}_tnd.$kind)
        # GFF3 and GangSTR's columns are both 1-based and inclusive.
        preset_start=4; preset_end=5; [ $kind = gff3 ] || { preset_start=2; preset_end=3; }
        [ $kind = gff3 ] || grep -q "^$rec	" direct/${g}_tnd.$kind || fail "$g: no line of $rec"
        tabix out/$g/${g}_tnd.$kind.gz "$rec:1-50000" > got.txt || fail "$g: tabix query of $kind"
        grep -v '^#' direct/${g}_tnd.$kind | awk -F'\t' -v r="$rec" -v s=$preset_start -v e=$preset_end \
            '$1 == r && $s <= 50000 && $e >= 1' > want.txt
        [ -s want.txt ] || fail "$g: nothing to query in $kind"
        cmp -s got.txt want.txt || fail "$g: tabix $rec:1-50000 on $kind returns $(wc -l < got.txt) lines, want $(wc -l < want.txt)"
    done
    # The gathered table: this genome's totals and unit-length rows, as its
    # summary has them, then the parameters of the run.
    awk -F'\t' -v g=$g 'BEGIN { OFS = FS } $1 == "total" || $1 == "unit_length" {
            $1 = g; print $0, "1,6", "10,6,4,3", 9 }' direct/${g}_tnd.stats.tsv > want.txt
    awk -F'\t' -v g=$g '$1 == g' out/summary.tsv > got.txt
    [ -s want.txt ] && cmp -s got.txt want.txt || fail "$g: summary rows differ from its summary"
    rows=$((rows + $(wc -l < want.txt)))
done
[ "$(head -n 1 out/summary.tsv)" = "$(printf 'genome\tunit_length\trepeats\tbases\tmean_copies\tmax_copies\trepeats_per_mbp\trecords\tbases_read\trepsiz\tcopies\tminlen')" ] ||
    fail "summary header: $(head -n 1 out/summary.tsv)"
[ "$(($(wc -l < out/summary.tsv) - 1))" = "$rows" ] || fail "summary rows"

# A job that fails (a genome that is not FASTA) leaves no file behind but
# its log; with --keep-going the other genome finishes, and there is no
# table without the failed one.
printf 'not fasta\n' > bad.fa
printf 'genome\tfasta\nbad\tbad.fa\nbeta\tbeta.fa\n' > bad.tsv
if snakemake -s "$snakefile" --cores 1 --quiet --keep-going --config samples=bad.tsv tandoscan="$bin" \
    outdir=badout > bad.log 2>&1; then
    fail "snakemake succeeded on a genome that is not FASTA"
fi
left=$(find badout/bad -type f ! -name bad.log 2>/dev/null | wc -l)
[ "$left" = 0 ] || fail "a failed job left $(find badout/bad -type f ! -name bad.log)"
[ -s badout/beta/beta_tnd.gff3.gz.tbi ] && [ -s badout/beta/beta_tnd.trgt.bed.gz.tbi ] ||
    fail "with --keep-going, the genome beside the failed one did not finish"
[ ! -e badout/summary.tsv ] || fail "a table was made without the failed genome"

# A sheet or a setting that is wrong: a message that names it, on standard
# error, status 1, no traceback. Each row: the case, the sheet (printf's
# format; "-" for none at all, "/" for a folder), a setting, the message.
# The cases run at once, each in a folder of its own.
n=0
while IFS='|' read -r name sheet setting want; do
    n=$((n + 1)); d=wrong/$n
    mkdir -p "$d"; ln -s ../../beta.fa ../../bad.fa "$d/"
    printf '%s\n%s\n' "$name" "$want" > "$d/case"
    case $sheet in
        -) path=nothere.tsv ;;
        /) path=folder.tsv; mkdir "$d/folder.tsv" ;;
        *) path=sheet.tsv; printf "$sheet" > "$d/sheet.tsv" ;;
    esac
    (cd "$d" && { status=0; snakemake -s "$snakefile" -n --quiet --config samples="$path" \
        tandoscan="$bin" outdir=out ${setting:+"$setting"} > log 2>&1 || status=$?; echo $status > status; }) &
done <<'EOF'
no sheet|-||there is no sample sheet nothere.tsv: give one with --config samples=FILE
a folder|/||cannot read the sample sheet folder.tsv: Is a directory
an empty file|||sheet.tsv:1: the first line is ''; want a TSV whose first line is 'genome<TAB>fasta'
another header|name\tpath\nbeta\tbeta.fa\n||sheet.tsv:1: the first line is 'name\tpath'
no genome|genome\tfasta\n\n||sheet.tsv: the sheet holds no genome
no FASTA column|genome\tfasta\nbeta\n||sheet.tsv:2: want a genome ID and a FASTA path separated by one tab, not 'beta'
three columns|genome\tfasta\nbeta\tbeta.fa\tx\n||sheet.tsv:2: want a genome ID and a FASTA path
an ID with a blank|genome\tfasta\nbe ta\tbeta.fa\n||sheet.tsv:2: the genome ID 'be ta' may hold only letters
a genome twice|genome\tfasta\nbeta\tbeta.fa\n\nbeta\tbad.fa\n||sheet.tsv:4: genome beta is there twice
no such FASTA file|genome\tfasta\nbeta\tnope.fa\n||sheet.tsv:2: genome beta: there is no FASTA file nope.fa
a catalog unknown|genome\tfasta\nbeta\tbeta.fa\n|bed_catalog=eh|bed_catalog: 'eh' is none of trgt, hipstr, gangstr
no thread|genome\tfasta\nbeta\tbeta.fa\n|threads=0|threads: 0 is below 1
EOF
wait
for ((i = 1; i <= n; i++)); do
    d=wrong/$i; name=$(sed -n 1p "$d/case"); want=$(sed -n 2p "$d/case")
    [ "$(cat "$d/status")" = 1 ] || { cat "$d/log" >&2; fail "$name: status $(cat "$d/status"), want 1"; }
    grep -qF "tandoscan workflow: $want" "$d/log" || { cat "$d/log" >&2; fail "$name: no message '$want'"; }
    ! grep -qE 'Traceback|File "|Error in' "$d/log" || { cat "$d/log" >&2; fail "$name: a traceback"; }
done

# As shipped, from the top of the source tree, the bundled example plans.
mkdir tree
cp -r "$here/../../workflow" "$here/../../examples" tree/
(cd tree && snakemake -s workflow/Snakefile -n --quiet > ../shipped.log 2>&1) ||
    { cat shipped.log >&2; fail "snakemake -n with the shipped settings"; }
grep -q 'scan *1 ' shipped.log || { cat shipped.log >&2; fail "the shipped sheet does not plan one scan"; }

# A thousand genomes plan without error.
{ printf 'genome\tfasta\n'; for i in $(seq 1000); do printf 'g%04d\tbeta.fa\n' "$i"; done; } > many.tsv
snakemake -s "$snakefile" -n --quiet --config samples=many.tsv tandoscan="$bin" outdir=many \
    > many.log 2>&1 || { tail -n 20 many.log >&2; fail "snakemake -n on 1000 genomes"; }
grep -q 'scan *1000' many.log || { grep -A8 'Job stats' many.log >&2; fail "the plan does not hold 1000 scans"; }
echo "workflow: 3 genomes through snakemake, $rows summary rows; --keep-going; 12 wrong sheets or settings; 1000 genomes planned"
cd /; rm -rf "$work"
