#!/usr/bin/env python3
"""Makes a tandoscan summary (BASE_tnd.stats.tsv, from -stats) into one
self-contained HTML file: the run's parameters, the bases read, the
figures of scripts/plot_stats.py as inline SVG, and sortable tables of
every section (unit lengths, motifs, motif by copies, kinds of loci,
records, lengths, copies). It loads nothing from anywhere: no network, no
external script, style or font.

    scripts/report_stats.py BASE_tnd.stats.tsv OUT.html [TITLE]

Clicking a table's column head sorts the table by it (again: the other
way). The address may ask for a sort when the page opens:
OUT.html#sort=TABLE:COLUMN:asc|desc (TABLE and COLUMN as in the ids and
data-col attributes). Runs with the first python3 on PATH that has
matplotlib (Debian's python3-matplotlib).
"""
import html
import io
import os
import re
import sys

# The modules beside it, read without leaving compiled files there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import plot_stats  # noqa: E402
import tandoscan_stats  # noqa: E402

RECORDS = 1000  # rows of the records' table at most
COPY_COLUMNS = 40  # columns of the motif by copies table at most

STYLE = """
body { font-family: sans-serif; margin: 2em auto; max-width: 80em; color: #202020; }
h1 { font-size: 1.6em; } h2 { font-size: 1.25em; margin-top: 2em; }
table { border-collapse: collapse; margin: 0.5em 0; font-size: 0.9em; }
th, td { border: 1px solid #c8c8c8; padding: 0.2em 0.6em; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
th { background: #eef2f7; white-space: nowrap; }
th.sort { cursor: pointer; user-select: none; }
th.sort::after { content: " \\2195"; color: #909090; }
th[aria-sort="ascending"]::after { content: " \\2191"; color: #202020; }
th[aria-sort="descending"]::after { content: " \\2193"; color: #202020; }
.figures { display: flex; flex-wrap: wrap; gap: 1em; }
.figures svg { max-width: 100%; height: auto; }
.params td:first-child { font-weight: bold; }
code { background: #f4f4f4; padding: 0 0.2em; word-break: break-all; }
.note { color: #606060; font-size: 0.9em; }
.wide { overflow-x: auto; }
.scroll { max-height: 32em; overflow: auto; display: inline-block; }
.scroll th { position: sticky; top: 0; }
"""

# Sorts a table by the column whose head was clicked, by data-v where a
# cell has it (numbers), else by its text; the order of the rows the
# numbers tie on is kept. A sort in the address's #sort= is made on load.
SCRIPT = """
(function () {
  "use strict";
  window.addEventListener("error", function (e) {
    document.body.setAttribute("data-script-error", String(e.message));
  });
  function value(cell, numeric) {
    if (!cell) return numeric ? -Infinity : "";
    var v = cell.getAttribute("data-v");
    if (numeric) return v === null || v === "" ? 0 : parseFloat(v);
    return cell.textContent;
  }
  function sortBy(th, direction) {
    var table = th.closest("table");
    var body = table.tBodies[0];
    var heads = th.parentNode.children;
    var column = Array.prototype.indexOf.call(heads, th);
    var numeric = th.getAttribute("data-type") === "num";
    if (!direction)
      direction = th.getAttribute("aria-sort") === "descending" ? "ascending"
                : th.getAttribute("aria-sort") === "ascending" ? "descending"
                : numeric ? "descending" : "ascending";
    var sign = direction === "ascending" ? 1 : -1;
    var rows = Array.prototype.slice.call(body.rows).map(function (row, i) {
      return { row: row, key: value(row.cells[column], numeric), i: i };
    });
    rows.sort(function (a, b) {
      if (a.key < b.key) return -sign;
      if (a.key > b.key) return sign;
      return a.i - b.i;
    });
    rows.forEach(function (r) { body.appendChild(r.row); });
    Array.prototype.forEach.call(heads, function (h) { h.removeAttribute("aria-sort"); });
    th.setAttribute("aria-sort", direction);
  }
  Array.prototype.forEach.call(document.querySelectorAll("th.sort"), function (th) {
    th.addEventListener("click", function () { sortBy(th); });
  });
  var asked = /^#sort=([^:]+):([^:]+)(?::(asc|desc))?$/.exec(decodeURIComponent(location.hash));
  if (asked) {
    var th = document.querySelector("table#" + asked[1] + " th[data-col='" + asked[2] + "']");
    if (th) sortBy(th, asked[3] === "asc" ? "ascending" : asked[3] === "desc" ? "descending" : null);
  }
  document.body.setAttribute("data-ready", "yes");
})();
"""


def text_cell(text):
    return f"<td>{html.escape(str(text))}</td>"


def grouped(text):
    """A TSV number with its thousands grouped: 51611 -> 51,611, 818.891 -> 818.891."""
    whole, dot, fraction = text.partition(".")
    sign = "-" if whole.startswith("-") else ""
    whole = whole.lstrip("-")
    return sign + f"{int(whole):,}" + dot + fraction


def tsv_text(value):
    return f"{value:.3f}" if isinstance(value, float) else str(value)


def number_cell(section, key, column, value):
    """A cell of a row of the summary: its value as the TSV has it in
    data-v, grouped in the text, and where it comes from."""
    raw = tsv_text(value)
    return (f'<td class="n" data-s="{section}" data-k="{html.escape(key, quote=True)}" '
            f'data-c="{column}" data-v="{raw}">{grouped(raw)}</td>')


def head(columns):
    cells = "".join(
        f'<th class="sort" data-col="{col}"' + (' data-type="num"' if num else "") + f">{html.escape(label)}</th>"
        for col, label, num in columns)
    return f"<thead><tr>{cells}</tr></thead>"


def section_table(s, table_id, section, key_label, keys=None, extra=None, per="read"):
    """A table of a section's rows: the key, then every column of the TSV
    but the run's records and bases read (and `extra` columns: (col,
    label, function of key) pairs from other sections)."""
    what = s.what
    columns = [("key", key_label, False), ("repeats", what, True), ("bases", "bases", True),
               ("mean_copies", "mean copies", True), ("max_copies", "max copies", True),
               ("per_mbp", f"{what} per Mbp {per}", True)]
    extra = extra or []
    columns += [(col, label, True) for col, label, _ in extra]
    rows = []
    for key, row in s.rows(section):
        if keys is not None and key not in keys:
            continue
        cells = [text_cell(keys[key] if keys else key)]
        cells += [number_cell(section, key, c, row[c]) for c, _, _ in columns[1:6]]
        for _, _, cell in extra:
            cells.append(cell(key))
        rows.append("<tr>" + "".join(cells) + "</tr>")
    return (f'<table id="{table_id}">{head(columns)}<tbody>' + "\n".join(rows) + "</tbody></table>")


def motif_copies_table(s):
    """The classic table: a row per canonical motif, a column per number of
    copies, each cell the repeats of that motif with that many copies."""
    by_motif, copies = {}, set()
    for key, row in s.rows("motif_copies"):
        motif, c = tandoscan_stats.split_key(key)
        by_motif.setdefault(motif, {})[int(c)] = (key, row)
        copies.add(int(c))
    columns = sorted(copies)
    folded = None
    if len(columns) > COPY_COLUMNS:
        folded = columns[COPY_COLUMNS - 1]
        columns = columns[:COPY_COLUMNS - 1]
    heads = [("motif", "motif", False)] + [(f"c{c}", str(c), True) for c in columns]
    if folded is not None:
        heads.append(("more", f"{folded}+", True))
    heads.append(("all", "all", True))
    rows = []
    for motif, cells in by_motif.items():
        out = [text_cell(motif)]
        for c in columns:
            if c in cells:
                key, row = cells[c]
                out.append(number_cell("motif_copies", key, "repeats", row["repeats"]))
            else:
                out.append('<td class="n" data-v="0"></td>')
        if folded is not None:
            more = sum(row["repeats"] for c, (_, row) in cells.items() if c >= folded)
            out.append(f'<td class="n" data-v="{more}">{more:,}</td>')
        whole = s.row("motif", motif)
        out.append(number_cell("motif", motif, "repeats", whole["repeats"]) if whole
                   else '<td class="n" data-v="0"></td>')
        rows.append("<tr>" + "".join(out) + "</tr>")
    return (f'<div class="wide scroll"><table id="motif_copies">{head(heads)}<tbody>' +
            "\n".join(rows) + "</tbody></table></div>")


def records_table(s):
    records = s.records()
    shown = records[:RECORDS]
    what = s.what
    columns = [("record", "record", False), ("bases", "bases", True), ("n", "N bases", True),
               ("repeats", what, True), ("per_mbp_all", f"{what} per Mbp", True),
               ("per_mbp", f"{what} per Mbp of non-N bases", True)]
    rows = []
    for r in shown:
        rid = r["id"]
        all_row = s.row("record_sequence", f"{rid}:all")
        rows.append("<tr>" + text_cell(rid) +
                    number_cell("record_sequence", f"{rid}:all", "bases", r["bases"]) +
                    number_cell("record_sequence", f"{rid}:n", "bases", r["n"]) +
                    number_cell("record_sequence", f"{rid}:all", "repeats", r["repeats"]) +
                    number_cell("record_sequence", f"{rid}:all", "per_mbp", all_row["per_mbp"]) +
                    number_cell("record_sequence", f"{rid}:non_n", "per_mbp", r["per_mbp"]) + "</tr>")
    note = ""
    if len(shown) < len(records):
        note = f'<p class="note">The first {len(shown):,} of {len(records):,} records with {what}, in input order.</p>'
    return note + (f'<div class="scroll"><table id="records">{head(columns)}<tbody>' +
                   "\n".join(rows) + "</tbody></table></div>")


def figure_svg(draw, s, plt, ticker, name):
    """One panel as an SVG element, its ids its own (several share a page)."""
    import matplotlib

    matplotlib.rcParams["svg.hashsalt"] = name
    fig = plt.figure(figsize=(7.5 if name == "records" else 5.6, 3.9))
    draw(fig.add_subplot(), s, ticker)
    fig.tight_layout()
    out = io.StringIO()
    fig.savefig(out, format="svg", metadata={"Date": None})
    plt.close(fig)
    text = out.getvalue()
    text = text[text.index("<svg"):]
    # (Its metadata names the drawing's licence and maker by their URLs.)
    text = re.sub(r"<metadata>.*?</metadata>\s*", "", text, flags=re.S)
    # A figure's ids, made its own.
    return re.sub(r'(id="|url\(#|href="#)([^"\)]+)', lambda m: f"{m.group(1)}{name}-{m.group(2)}", text)


def params_table(s, stats_path):
    p = s.params
    rows = [("version", f"tandoscan {s.version}" if s.version else "(not named)"),
            ("command line", s.command or "(not named)"),
            ("input", s.input_path() or "(not named)"),
            ("unit sizes", p.get("unit_sizes", "?")),
            ("minimum copies (size:copies)", p.get("min_copies", "?")),
            ("minimum length", p.get("min_length", "?")),
            ("loci joined at gap", p.get("loci_gap", "?")),
            ("summary", os.path.basename(stats_path))]
    return ('<table class="params"><tbody>' +
            "".join(f"<tr><td>{html.escape(a)}</td><td><code>{html.escape(b)}</code></td></tr>"
                    for a, b in rows) + "</tbody></table>")


def bases_table(s):
    what = s.what
    labels = {"all": "all bases read", "n": "N bases", "non_n": "bases that are not N"}
    table = section_table(s, "sequence", "sequence", "bases", keys=labels, per="of these bases")
    total = s.total
    records = s.records()
    several = sum(1 for r in records if r["repeats"] > 1)
    return (table + f'<p>{int(total["records"]):,} records read; <span id="with-repeats">{len(records):,}</span> '
            f"with {what}, {several:,} of them with more than one.</p>")


def report(s, stats_path, name, plt, ticker):
    what = s.what
    unit_label = "unit length" if what == "repeats" else "main motif length"
    non_n = {k: r for k, r in s.rows("unit_length_non_n")}
    unit_extra = [("per_mbp_non_n", f"{what} per Mbp of non-N bases",
                   lambda k: number_cell("unit_length_non_n", k, "per_mbp", non_n[k]["per_mbp"])
                   if k in non_n else '<td class="n"></td>')]
    figures = "\n".join(figure_svg(draw, s, plt, ticker, key) for key, draw in plot_stats.PANELS.items())
    parts = [
        "<!DOCTYPE html>",
        '<html lang="en"><head><meta charset="utf-8">',
        '<meta name="viewport" content="width=device-width, initial-scale=1">',
        f"<title>{html.escape(name)}: tandoscan summary</title>",
        f"<style>{STYLE}</style></head>",
        '<body data-ready="no">',
        f"<h1>{html.escape(plot_stats.title_of(s, name))}</h1>",
        f'<p class="note">{html.escape(s.caption())}</p>',
        "<h2>The run</h2>", params_table(s, stats_path),
        "<h2>Bases read</h2>", bases_table(s),
        "<h2>Figures</h2>", f'<div class="figures">{figures}</div>',
        f"<h2>{what.capitalize()} by {unit_label}</h2>",
        section_table(s, "total", "total", "all") +
        section_table(s, "unit_length", "unit_length", unit_label, extra=unit_extra),
        "<h2>Canonical motifs</h2>",
        f'<p class="note">Motifs of up to 6 bases, each the smallest of its rotations on either strand.</p>',
        f'<div class="scroll">{section_table(s, "motif", "motif", "motif")}</div>',
        f"<h2>Motifs by copies</h2>",
        f'<p class="note">The {what} of each canonical motif with each number of copies.</p>',
        motif_copies_table(s),
    ]
    if s.rows("locus_kind"):
        parts += ["<h2>Kinds of loci</h2>", section_table(s, "locus_kind", "locus_kind", "kind")]
    parts += [
        "<h2>Records</h2>", records_table(s),
        "<h2>Lengths and copies</h2>",
        f"<details><summary>{what} by length in bases ({len(s.rows('length')):,} rows)</summary>",
        section_table(s, "length", "length", "length"), "</details>",
        f"<details><summary>{what} by {unit_label} and copies ({len(s.rows('copies')):,} rows)</summary>",
        section_table(s, "copies", "copies", f"{unit_label}:copies"), "</details>",
        f"<script>{SCRIPT}</script>",
        "</body></html>",
    ]
    return "\n".join(parts) + "\n"


def main(argv):
    if len(argv) not in (3, 4) or not argv[2].lower().endswith((".html", ".htm")):
        sys.stderr.write(__doc__)
        return 2
    try:
        s = tandoscan_stats.read(argv[1])
    except (OSError, tandoscan_stats.NotSummary) as e:
        sys.stderr.write(f"{e}\n")
        return 1
    _, plt, ticker = plot_stats.setup_matplotlib()
    name = argv[3] if len(argv) == 4 else tandoscan_stats.genome_name(s, argv[1])
    text = report(s, argv[1], name, plt, ticker)
    with open(argv[2], "w", encoding="utf-8") as out:
        out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
