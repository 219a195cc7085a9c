#!/usr/bin/env bash
# The HTML report of scripts/report_stats.py, of a small run, of a run of
# loci and of human chromosome 20 in docs/: one file that asks for nothing
# from elsewhere, whose every number is the summary's; opened in headless
# Chromium, its script runs without an error, sorts a table as the address
# asks, and it renders to a screenshot that is not blank, its figures
# drawn. Skipped (77) without Chromium (Debian's chromium) or
# python3-matplotlib.
#   check_report.sh TANDOSCAN_BINARY WORKDIR
set -euo pipefail
bin=$1; work=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
fail() { echo "FAIL: $*" >&2; exit 1; }
/usr/bin/python3 -c 'import matplotlib' 2>/dev/null || { echo "SKIP: no python3-matplotlib"; exit 77; }
command -v chromium > /dev/null || { echo "SKIP: no chromium"; exit 77; }
rm -rf "$work"; mkdir -p "$work"; cd "$work"
awk -f "$here/../consumers/make_fasta.awk" > genome.fa
"$bin" -seq genome.fa -repsiz 1,8 -minrep 3 -stats run > /dev/null 2>&1
"$bin" -seq genome.fa -repsiz 1,6 -minrep 3 -stats loci -loci 10 > /dev/null 2>&1
"$root/scripts/report_stats.py" run_tnd.stats.tsv run.html || fail "report_stats.py: status $?"
"$root/scripts/report_stats.py" loci_tnd.stats.tsv loci.html "generated genome, loci" ||
    fail "report_stats.py of loci: status $?"
cp "$root/docs/chr20_tnd.stats.tsv" "$root/docs/chr20_report.html" .

# Every number of the report as the summary has it; every row of the
# summary in the report (the records up to the report's first 1000).
check_numbers() {  # TSV HTML
/usr/bin/python3 - "$1" "$2" <<'PY'
import html.parser, re, sys
tsv, page = sys.argv[1], sys.argv[2]
columns = ("repeats", "bases", "mean_copies", "max_copies", "per_mbp", "records", "bases_read")
want, order = {}, []
for line in open(tsv, encoding="utf-8"):
    if line.startswith("#") or line.startswith("section\t"): continue
    f = line.rstrip("\n").split("\t")
    order.append((f[0], f[1]))
    for c, v in zip(columns, f[2:]): want[(f[0], f[1], c)] = v
class cells(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(); self.found = []; self.open = None; self.text = ""
        self.tags = []
    def handle_starttag(self, tag, attrs):
        a = dict(attrs); self.tags.append(tag)
        if tag == "td" and "data-s" in a: self.open = a; self.text = ""
    def handle_endtag(self, tag):
        if tag == "td" and self.open is not None:
            self.found.append((self.open, self.text)); self.open = None
    def handle_data(self, data):
        if self.open is not None: self.text += data
p = cells(); text = open(page, encoding="utf-8").read(); p.feed(text)
bad = []
seen = set()
for a, shown in p.found:
    key = (a["data-s"], a["data-k"], a["data-c"])
    if key not in want: bad.append(f"{key}: in the report, not in the summary"); continue
    if a["data-v"] != want[key]: bad.append(f"{key}: {a['data-v']}, the summary has {want[key]}")
    if shown.replace(",", "") != want[key]: bad.append(f"{key}: shown as {shown!r}, the summary has {want[key]}")
    seen.add(key[:2])
# The records' table holds the first 1000; the motif by copies table folds
# the copies from its "N+" column on into that column.
records = [k[1].rpartition(":")[0] for k in order if k[0] == "record_sequence" and k[1].endswith(":all")]
shown_records = set(records[:1000])
folded = re.search(r'data-col="more"[^>]*>([0-9]+)\+<', text)
folded = int(folded.group(1)) if folded else None
for k in order:
    record, _, tail = k[1].rpartition(":")
    if k[0] == "record_unit_length": continue  # drawn, not tabled
    if k[0] == "record_sequence" and record not in shown_records: continue
    if k[0] == "motif_copies" and folded is not None and int(tail) >= folded: continue
    if k not in seen: bad.append(f"{k}: not in the report")
# Nothing is fetched from elsewhere: no script, style, image or frame by
# address, no link to a style sheet, no import.
if re.search(r"<(script|img|iframe|link|object|embed|source|audio|video)\b[^>]*\b(src|href|data)=", text, re.I):
    bad.append("an element that loads something")
if re.search(r"@import|url\((?!#)", text): bad.append("a style that loads something")
if re.search(r"(?:src|href)=\"(?!#)", text): bad.append("an address that is not within the page")
if text.count("<svg") != 5: bad.append(f"{text.count('<svg')} SVG figures, want 5")
if bad: print("\n".join(bad[:10]), file=sys.stderr); sys.exit(1)
print(f"{page}: {len(p.found)} numbers, each the summary's")
PY
}

# Headless Chromium, with a profile of its own in the work directory.
browse() {  # FILE ARGS...
  local file=$1; shift
  chromium --headless --no-sandbox --disable-gpu --no-first-run --hide-scrollbars \
      --user-data-dir="$work/profile" --enable-logging=stderr --v=0 "$@" "file://$work/$file" \
      2>> browser.log
}

# The page after its script ran: ready, no script error (nor one that the
# browser saw); a sort asked for in the address made.
check_page() {  # DOM
/usr/bin/python3 - "$1" <<'PY'
import re, sys
dom = open(sys.argv[1], encoding="utf-8").read()
body = re.search(r"<body[^>]*>", dom).group(0)
assert 'data-ready="yes"' in body, f"the page's script did not run to its end: {body}"
assert "data-script-error" not in body, body
# The unit lengths' table, sorted by its repeats, the most first.
table = re.search(r'<table id="unit_length">.*?</table>', dom, re.S).group(0)
values = [float(v) for v in re.findall(r'data-s="unit_length" data-k="[^"]*" data-c="repeats" data-v="([^"]*)"', table)]
assert len(values) >= 3, f"{len(values)} unit lengths"
assert values == sorted(values, reverse=True), f"not sorted by repeats: {values}"
assert 'aria-sort="descending"' in table, "the sorted column is not marked"
print(f"{sys.argv[1]}: ready, sorted: {values[:4]}")
PY
}

# A screenshot that is not blank: most of it the page's white, some of it
# the bars of the figures (the unit lengths' blue, the motifs' orange).
check_screenshot() {  # PNG
/usr/bin/python3 - "$1" <<'PY'
import sys
from PIL import Image  # matplotlib's own dependency
image = Image.open(sys.argv[1]).convert("RGB")
width, height = image.size
pixels = list(image.getdata())[::3]
def near(px, colour): return all(abs(px[k] - colour[k]) < 24 for k in range(3))
white = sum(1 for px in pixels if min(px) > 245)
blue = sum(1 for px in pixels if near(px, (0x1f, 0x4e, 0x79)))
orange = sum(1 for px in pixels if near(px, (0xc5, 0x5a, 0x11)))
assert white < 0.98 * len(pixels), f"{sys.argv[1]}: {white} of {len(pixels)} pixels white: a blank page"
assert blue > 200 and orange > 200, f"{sys.argv[1]}: {blue} blue and {orange} orange pixels: no figures"
print(f"{sys.argv[1]}: {width} x {height}, {100 * white / len(pixels):.0f}% white, figures drawn")
PY
}

for name in run loci chr20; do
    page=$name.html; tsv=${name}_tnd.stats.tsv
    [ $name = chr20 ] && page=chr20_report.html
    check_numbers "$tsv" "$page" || fail "$page: numbers"
    browse "$page#sort=unit_length:repeats:desc" --dump-dom > "$name.dom" || fail "$page: chromium --dump-dom: status $?"
    check_page "$name.dom" || fail "$page in the browser"
    browse "$page" --window-size=1280,2000 --screenshot="$work/$name.png" > /dev/null ||
        fail "$page: chromium --screenshot: status $?"
    check_screenshot "$name.png" || fail "$page: screenshot"
done
# The browser's own log names no error of the pages' scripts.
if grep -E 'Uncaught|CONSOLE.*(Error|error)' browser.log; then fail "a script error in the browser's log"; fi

# A file that is no summary is refused with a message, not a traceback.
printf 'a\tb\n1\t2\n' > not_stats.tsv
if "$root/scripts/report_stats.py" not_stats.tsv bad.html 2> err.txt; then fail "a report of no summary"; fi
grep -q "not a tandoscan summary" err.txt || fail "$(cat err.txt)"
cd /; rm -rf "$work"
echo "report: passed"
