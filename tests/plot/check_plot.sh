#!/usr/bin/env bash
# The summary of a small run drawn by scripts/plot_stats.py: a PNG file of
# the size the script draws (1000 x 400 pixels). Skipped (77) without
# Debian's python3-matplotlib.
#   check_plot.sh TANDOSCAN_BINARY WORKDIR
set -euo pipefail
bin=$1; work=$2
here=$(cd "$(dirname "$0")" && pwd)
/usr/bin/python3 -c 'import matplotlib' 2>/dev/null || { echo "SKIP: no python3-matplotlib"; exit 77; }
rm -rf "$work"; mkdir -p "$work"; cd "$work"
awk -f "$here/../consumers/make_fasta.awk" > genome.fa
"$bin" -seq genome.fa -repsiz 1,8 -minrep 3 -stats run > /dev/null 2>&1
"$here/../../scripts/plot_stats.py" run_tnd.stats.tsv run.png "generated genome"
# A summary of loci is drawn too.
"$bin" -seq genome.fa -repsiz 1,8 -minrep 3 -stats loci -loci 10 > /dev/null 2>&1
"$here/../../scripts/plot_stats.py" loci_tnd.stats.tsv loci.png "generated genome, loci"
for png in run.png loci.png; do
/usr/bin/python3 - $png <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
assert data[12:16] == b"IHDR", "no IHDR chunk first"
width, height = struct.unpack(">II", data[16:24])
assert (width, height) == (1000, 400), f"{width} x {height} pixels"
assert len(data) > 5000, f"only {len(data)} bytes: an empty picture?"
print(f"plot: a {width} x {height} PNG of {len(data)} bytes")
PY
done
# A file that is no summary is refused with a message, not a traceback.
printf 'a\tb\n1\t2\n' > not_stats.tsv
if "$here/../../scripts/plot_stats.py" not_stats.tsv bad.png 2> err.txt; then
    echo "FAIL: a file without a total row was drawn" >&2; exit 1
fi
grep -q "not a tandoscan summary" err.txt || { echo "FAIL: $(cat err.txt)" >&2; exit 1; }
cd /; rm -rf "$work"
