#!/usr/bin/env bash
# The summary of a small run drawn by scripts/plot_stats.py: a PNG of the
# size it draws, an SVG and a PDF, the title from the genome's name and the
# run's parameters in the caption; a summary of loci drawn too; the script
# run by a python3 without matplotlib first on PATH finds one that has it,
# and says what to install when none has. Skipped (77) without Debian's
# python3-matplotlib.
#   check_plot.sh TANDOSCAN_BINARY WORKDIR
set -euo pipefail
bin=$1; work=$2
here=$(cd "$(dirname "$0")" && pwd)
plot=$here/../../scripts/plot_stats.py
fail() { echo "FAIL: $*" >&2; exit 1; }
/usr/bin/python3 -c 'import matplotlib' 2>/dev/null || { echo "SKIP: no python3-matplotlib"; exit 77; }
rm -rf "$work"; mkdir -p "$work"; cd "$work"
awk -f "$here/../consumers/make_fasta.awk" > genome.fa
"$bin" -seq genome.fa -repsiz 1,8 -minrep 3 -stats run > /dev/null 2>&1
"$bin" -seq genome.fa -repsiz 1,8 -minrep 3 -stats loci -loci 10 > /dev/null 2>&1

# A python3 without matplotlib (one that skips its site packages) first on
# PATH, as a virtual environment or pyenv may be.
mkdir bare
printf '#!/bin/sh\nexec /usr/bin/python3 -S "$@"\n' > bare/python3; chmod +x bare/python3
bare/python3 -c 'import matplotlib' 2>/dev/null && fail "the bare python3 has matplotlib"
PATH="$work/bare:$PATH" python3 "$plot" run_tnd.stats.tsv run.png run.svg run.pdf ||
    fail "plot_stats.py under a python3 without matplotlib: status $?"
# The title given on the command line, in place of the genome's name.
PATH="$work/bare:$PATH" "$plot" loci_tnd.stats.tsv loci.png loci.svg "my title" ||
    fail "plot_stats.py of loci: status $?"
grep -q 'my title: ' loci.svg && grep -q 'loci joined at gap 10' loci.svg || fail "loci.svg: title or caption"

/usr/bin/python3 - <<'PY'
import re, struct, sys
for name in ("run.png", "loci.png"):
    data = open(name, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{name}: not a PNG file"
    width, height = struct.unpack(">II", data[16:24])
    assert (width, height) == (2250, 1350), f"{name}: {width} x {height} pixels"
    assert len(data) > 50000, f"{name}: only {len(data)} bytes: an empty picture?"
svg = open("run.svg", encoding="utf-8").read()
assert "<svg" in svg and svg.rstrip().endswith("</svg>"), "run.svg: no whole SVG element"
# Text stays text: the title from the FASTA file's name, the caption, the
# labelled ticks of the log axes.
for text in ("genome: ", "repeats per unit length", "unit sizes 1-8", "min copies 1-8:3",
             "270,900 bases read", "7 records", "repeats by length", "copies by unit length",
             "by record", ">1k<", ">100<", ">10<"):
    assert text in svg, f"run.svg lacks {text!r}"
pdf = open("run.pdf", "rb").read()
assert pdf.startswith(b"%PDF-") and b"%%EOF" in pdf[-64:], "run.pdf: not a whole PDF file"
print("plot: PNG, SVG and PDF")
PY

# No python3 on PATH has matplotlib: a message that says what to install.
status=0
PATH="$work/bare" bare/python3 "$plot" run_tnd.stats.tsv none.png 2> err.txt || status=$?
[ "$status" = 3 ] || fail "without matplotlib anywhere: status $status, want 3"
grep -q 'needs matplotlib' err.txt && grep -q 'apt-get install python3-matplotlib' err.txt ||
    fail "without matplotlib: $(cat err.txt)"
[ ! -e none.png ] || fail "a picture without matplotlib"

# A file that is no summary is refused with a message, not a traceback.
printf 'a\tb\n1\t2\n' > not_stats.tsv
if "$plot" not_stats.tsv bad.png 2> err.txt; then
    fail "a file without a total row was drawn"
fi
grep -q "not a tandoscan summary" err.txt || fail "$(cat err.txt)"
# An output that names no format the script writes: the usage.
if "$plot" run_tnd.stats.tsv out.gif 2> err.txt; then fail "a .gif was drawn"; fi
grep -q 'plot_stats.py BASE_tnd.stats.tsv' err.txt || fail "no usage for out.gif: $(cat err.txt)"
cd /; rm -rf "$work"
echo "plot: passed"
