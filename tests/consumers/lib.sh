# Shared by the consumer checks: each check sources this file, calls
# `prepare BINARY WORKDIR` and then compares what tandoscan wrote with what
# samtools, bedtools and sqlite3 make of the same files.
#
# prepare: generates input.fa (make_fasta.awk), indexes it with samtools,
# splits it into one file per record and runs tandoscan once per record,
# with the record's name as the label of every output, so that BED lines
# and flank windows can be looked up in input.fa by that name:
#   runs/off0/NAME_tnd.{idx,tfa,bed,feature}     -off 0
#   runs/off1000/NAME_tnd.{idx,tfa,bed,feature}  -off 1000
# and the concatenations, record after record, all.{idx,bed,feature} (off0).
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SKIP=77

fail() { echo "FAIL: $*" >&2; exit 1; }

need_tools() {
    local t
    for t in "$@"; do
        if ! command -v "$t" >/dev/null 2>&1; then
            echo "SKIP: $t is not installed (scripts/setup.sh installs it)" >&2
            exit "$SKIP"
        fi
    done
}

prepare() {
    bin=$1; work=$2
    [ -x "$bin" ] || fail "no tandoscan binary at $bin"
    rm -rf "$work"; mkdir -p "$work/records" "$work/runs/off0" "$work/runs/off1000"
    cd "$work"
    awk -f "$here/make_fasta.awk" > input.fa
    samtools faidx input.fa
    # One file per record, named after the record.
    awk '/^>/ { name = substr($1, 2); out = "records/" name ".fa" } { print > out }' input.fa
    names=($(cut -f1 input.fa.fai))
    local name off
    for name in "${names[@]}"; do
        for off in 0 1000; do
            (cd "runs/off$off" &&
             "$bin" -seq "../../records/$name.fa" -repsiz 1,20 -minrep 3 -off "$off" \
                 -chrom "$name" -sql "$name" -ucsc "$name" -header -morv "$name" \
                 > "$name.report" 2> "$name.log") ||
                fail "tandoscan exited with status $? on record $name (offset $off)"
        done
    done
    : > all.idx; : > all.bed; : > all.feature
    for name in "${names[@]}"; do
        cat "runs/off0/${name}_tnd.idx" >> all.idx
        grep -v -e '^browser ' -e '^track ' "runs/off0/${name}_tnd.bed" >> all.bed || true
        cat "runs/off0/${name}_tnd.feature" >> all.feature
    done
    [ -s all.idx ] || fail "no index line at all: the run found nothing"
}

# The work directory is kept for a look after a failure only.
passed() { echo "$1"; cd /; rm -rf "$work"; }

# Lines of a file, for the report.
lines() { wc -l < "$1" | tr -d ' '; }

# verify_flank_index: for every record, every index line must point, by its
# byte offset, at the first base of the flank entry with the same key, and
# the entry's bases (to the next header) must be what samtools faidx reads
# from input.fa over the window max(start-500,0)+1 .. min(stop+500, bases).
# Leaves verified.tsv: key, offset for every index line checked.
verify_flank_index() {
    : > verified.tsv
    local name total=0
    for name in "${names[@]}"; do
        local idx="runs/off0/${name}_tnd.idx" tfa="runs/off0/${name}_tnd.tfa"
        local feature="runs/off0/${name}_tnd.feature"
        [ -s "$idx" ] || { [ ! -s "$tfa" ] || fail "$tfa has entries but $idx is empty"; continue; }
        local size
        size=$(awk -v n="$name" '$1 == n { print $2 }' input.fa.fai)

        # The entries as the file holds them: key, byte offset of the first
        # base, the bases; and the line layout checked (60 bases a line, a
        # last line of fewer, possibly empty).
        awk -v f="$tfa" '
            function close_entry() {
                if (n == 0) return
                if (last != "short") { print f ": entry " n " (" key ") does not end with a short line" > "/dev/stderr"; bad = 1 }
                print key "\t" off "\t" seq
            }
            { len = length($0) + 1 }
            /^>/ { close_entry(); n++; key = substr($0, 2); off = pos + len; seq = ""; last = "header"; pos += len; next }
            {
                if (n == 0) { print f ": bases before the first header" > "/dev/stderr"; bad = 1 }
                if (last == "short") { print f ": entry " n " (" key ") has a line after its short line" > "/dev/stderr"; bad = 1 }
                if (length($0) > 60) { print f ": entry " n " (" key ") has a line of " length($0) " bases" > "/dev/stderr"; bad = 1 }
                last = length($0) == 60 ? "full" : "short"
                seq = seq $0; pos += len
            }
            END { close_entry(); exit bad }' "$tfa" > entries.tsv || fail "layout of $tfa"

        # The windows, from the positions of the feature file (line k of the
        # feature file, the index and the flank file are the same repeat).
        awk -F'\t' -v n="$name" -v size="$size" '{
                from = $8 - 500; if (from < 0) from = 0
                to = $9 + 500; if (to > size) to = size
                print n ":" from + 1 "-" to
            }' "$feature" > regions.txt
        samtools faidx input.fa -r regions.txt |
            awk '/^>/ { if (n++) print seq; seq = ""; next } { seq = seq tolower($0) } END { if (n) print seq }' \
            > windows.txt

        [ "$(lines entries.tsv)" = "$(lines "$idx")" ] ||
            fail "$tfa holds $(lines entries.tsv) entries, $idx $(lines "$idx") lines"
        [ "$(lines windows.txt)" = "$(lines "$idx")" ] ||
            fail "samtools read $(lines windows.txt) windows for $(lines "$idx") index lines"
        paste "$idx" entries.tsv windows.txt regions.txt "$feature" | awk -F'\t' -v n="$name" -v f="$idx" '
            {
                # 1-3 index line, 4-6 entry, 7 samtools window, 8 region, 9.. feature line
                if (NF != 17) { print f ":" NR ": " NF " columns"; bad = 1; next }
                if ($2 != n) { print f ":" NR ": label " $2 ", expected " n; bad = 1 }
                if ($1 != $4) { print f ":" NR ": key " $1 ", but the entry at that place is " $4; bad = 1 }
                if ($1 != $9) { print f ":" NR ": key " $1 ", feature line " $9; bad = 1 }
                if ($3 != $5) { print f ":" NR ": offset " $3 ", but entry " $4 " begins at byte " $5; bad = 1 }
                if ($6 != $7) { print f ":" NR ": " $1 ": flank bases differ from samtools faidx " $8; bad = 1 }
                if (!bad) print $1 "\t" $3 > "verified.part"
            }
            END { exit bad }' || fail "flank file or index of record $name"
        cat verified.part >> verified.tsv; rm -f verified.part

        # A real seek for a sample of lines: read the file from the offset
        # up to the next header.
        local step=$(( $(lines "$idx") / 20 + 1 )) k=0 key off want got
        while IFS=$'\t' read -r key _ off; do
            k=$((k + 1)); [ $(( (k - 1) % step )) -eq 0 ] || continue
            want=$(sed -n "${k}p" windows.txt)
            got=$({ tail -c +"$((off + 1))" "$tfa" || true; } | awk '/^>/ { exit } { printf "%s", $0 }')
            [ "$got" = "$want" ] || fail "$idx line $k ($key): bytes from offset $off differ from samtools"
        done < "$idx"
        total=$((total + $(lines "$idx")))
    done
    [ "$(lines verified.tsv)" = "$total" ] || fail "verified $(lines verified.tsv) of $total index lines"
}
