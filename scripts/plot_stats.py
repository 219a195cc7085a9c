#!/usr/bin/env python3
"""Draws a tandoscan summary (BASE_tnd.stats.tsv, from -stats) as one
figure: repeats per unit length (and per Mbp of bases that are not N), the
20 most frequent canonical motifs, the distribution of the repeats' lengths,
their copies by unit length, and the density of each record. Titled by the
genome's name (its FASTA file's, or TITLE), the run's parameters below.

    scripts/plot_stats.py BASE_tnd.stats.tsv OUT.png|OUT.svg|OUT.pdf ... [TITLE]

Each OUT is written in the format its ending names: PNG at 150 dpi, SVG
and PDF as vectors. Runs with the first python3 on PATH that has
matplotlib (Debian's python3-matplotlib).
"""
import math
import os
import sys

# The modules beside it, read without leaving compiled files there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tandoscan_stats  # noqa: E402

FORMATS = (".png", ".svg", ".pdf")
WIDTH_IN, HEIGHT_IN, PNG_DPI = 15, 9, 150
MOTIFS = 20
RECORDS = 50  # the longest records, when there are more
COPY_LINES = 8  # unit lengths drawn in the copies panel, the most frequent
COLOURS = ("#1f4e79", "#c55a11", "#548235", "#7030a0", "#bf9000", "#2e75b6", "#843c0c", "#375623")


def short_number(value):
    """1, 20, 500, 1k, 20k, 1.5M: a tick's label."""
    for size, unit in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
        if abs(value) >= size:
            text = f"{value / size:.1f}".rstrip("0").rstrip(".")
            return text + unit
    return f"{value:.2f}".rstrip("0").rstrip(".") if value < 1 else f"{value:.0f}"


def human_bases(n):
    """63.0 Mbp, 45.2 kbp, 900 bp."""
    for size, unit in ((1e9, "Gbp"), (1e6, "Mbp"), (1e3, "kbp")):
        if n >= size:
            return f"{n / size:,.1f} {unit}"
    return f"{n:,} bp"


def log_axis(axis, values, ticker, exact=False):
    """A log axis over `values`, from the power of ten below the least to
    the one above the largest (`exact`: the axis spans the values alone),
    with labelled ticks: every power of ten and, over fewer than three
    decades, 2 and 5 times each too. Returns the powers of ten."""
    positive = [v for v in values if v > 0]
    if not positive:
        return
    lo = 10 ** math.floor(math.log10(min(positive)))
    hi = 10 ** math.ceil(math.log10(max(positive)) + 1e-9)
    if hi <= lo:
        hi = lo * 10
    span = math.log10(max(positive) / min(positive)) if exact else math.log10(hi / lo)
    subs = (1.0,) if span >= 2.9 else (1.0, 2.0, 5.0)
    axis.set_major_locator(ticker.LogLocator(base=10, subs=subs, numticks=30))
    axis.set_minor_locator(ticker.LogLocator(base=10, subs=tuple(range(1, 10)), numticks=30))
    axis.set_major_formatter(ticker.FuncFormatter(lambda v, _: short_number(v)))
    axis.set_minor_formatter(ticker.NullFormatter())
    return lo, hi


def draw_unit_lengths(ax, s, ticker):
    rows = [(int(k), r) for k, r in s.rows("unit_length")]
    what = s.what
    ax.set_title(f"{what} per unit length" if what == "repeats" else "loci per main motif length")
    if not rows:
        ax.text(0.5, 0.5, f"no {what}", ha="center", va="center", transform=ax.transAxes)
        return
    ax.bar([k for k, _ in rows], [r["repeats"] for _, r in rows], color=COLOURS[0], width=0.7)
    ax.set_yscale("log")
    lo, hi = log_axis(ax.yaxis, [r["repeats"] for _, r in rows], ticker)
    ax.set_ylim(lo, hi)
    ax.set_xlabel("unit length (bases)" if what == "repeats" else "main motif length (bases)")
    ax.set_ylabel(what)
    if len(rows) <= 20:
        ax.set_xticks([k for k, _ in rows])
    # The same bars read per Mbp of the bases that are not N.
    bases, n = s.bases()
    non_n = bases - (n or 0)
    if non_n > 0:
        right = ax.twinx()
        right.set_yscale("log")
        right.set_ylim(lo * 1e6 / non_n, hi * 1e6 / non_n)
        log_axis(right.yaxis, [lo * 1e6 / non_n, hi * 1e6 / non_n], ticker, exact=True)
        right.set_ylabel(f"{what} per Mbp" + (" of non-N bases" if n is not None else ""))


def draw_motifs(ax, s, ticker):
    motifs = sorted(((r["repeats"], k) for k, r in s.rows("motif")), key=lambda m: (-m[0], m[1]))
    motifs = motifs[:MOTIFS]
    ax.set_title(f"the {len(motifs)} most frequent canonical motifs")
    if not motifs:
        return
    ax.barh([k for _, k in reversed(motifs)], [n for n, _ in reversed(motifs)], color=COLOURS[1])
    ax.set_xscale("log")
    lo, hi = log_axis(ax.xaxis, [n for n, _ in motifs], ticker)
    ax.set_xlim(lo, hi)
    ax.set_xlabel(s.what)
    ax.tick_params(axis="y", labelsize=8)
    ax.margins(y=0.01)


def draw_lengths(ax, s, ticker):
    rows = sorted((int(k), r["repeats"]) for k, r in s.rows("length"))
    ax.set_title(f"{s.what} by length")
    if not rows:
        return
    ax.bar([k for k, _ in rows], [n for _, n in rows], width=1.0, color=COLOURS[2])
    ax.set_yscale("log")
    lo, hi = log_axis(ax.yaxis, [n for _, n in rows], ticker)
    ax.set_ylim(lo, hi)
    if rows[-1][0] > 50 * max(1, rows[0][0]):
        ax.set_xscale("log")
        log_axis(ax.xaxis, [k for k, _ in rows], ticker)
    ax.set_xlabel("length (bases)" + (", partial copies and gaps within" if s.what == "loci" else ""))
    ax.set_ylabel(s.what)


def draw_copies(ax, s, ticker):
    by_length = {}
    for key, r in s.rows("copies"):
        length, copies = tandoscan_stats.split_key(key)
        by_length.setdefault(int(length), []).append((int(copies), r["repeats"]))
    ax.set_title("copies by unit length" if s.what == "repeats" else "copies of the main motif")
    if not by_length:
        return
    busiest = sorted(by_length, key=lambda k: -sum(n for _, n in by_length[k]))[:COPY_LINES]
    counts, copies = [], []
    for i, length in enumerate(sorted(busiest)):
        points = sorted(by_length[length])
        ax.plot([c for c, _ in points], [n for _, n in points], marker="o", markersize=2.5,
                linewidth=1.2, color=COLOURS[i % len(COLOURS)], label=f"{length} b")
        counts += [n for _, n in points]
        copies += [c for c, _ in points]
    ax.set_xscale("log")
    ax.set_yscale("log")
    log_axis(ax.xaxis, copies, ticker)
    lo, hi = log_axis(ax.yaxis, counts, ticker)
    ax.set_ylim(lo, hi)
    ax.set_xlabel("copies")
    ax.set_ylabel(s.what)
    ax.legend(title="unit length", fontsize=8, title_fontsize=8, ncol=2)


def draw_records(ax, s, ticker):
    records = s.records()
    shown = records
    if len(records) > RECORDS:
        longest = sorted(range(len(records)), key=lambda i: -records[i]["bases"])[:RECORDS]
        shown = [records[i] for i in sorted(longest)]
    title = f"{s.what} per Mbp of non-N bases, by record"
    if len(shown) < len(records):
        title += f" (the {len(shown)} longest of {len(records):,} with {s.what})"
    ax.set_title(title)
    if not shown:
        ax.text(0.5, 0.5, "no per-record rows in this summary", ha="center", va="center",
                transform=ax.transAxes)
        return
    x = range(len(shown))
    ax.bar(x, [r["per_mbp"] for r in shown], color=COLOURS[3], width=0.7)
    # A few records: bars of a readable width, not the panel's.
    ax.set_xlim(-0.5 - max(0, 6 - len(shown)) / 2, len(shown) - 0.5 + max(0, 6 - len(shown)) / 2)
    ax.set_xticks(list(x))
    ax.set_xticklabels([r["id"] for r in shown], rotation=90 if len(shown) > 8 else 0,
                       fontsize=7 if len(shown) > 20 else 9)
    bases, n = s.bases()
    if bases - (n or 0) > 0 and len(shown) > 1:
        genome = s.total["repeats"] * 1e6 / (bases - (n or 0))
        ax.axhline(genome, color="#404040", linewidth=1, linestyle="--",
                   label=f"whole genome: {genome:,.0f}")
        ax.legend(loc="upper left", fontsize=8)
    ax.set_ylabel(f"{s.what} per Mbp")
    ax.yaxis.set_major_formatter(ticker.FuncFormatter(lambda v, _: f"{v:,.0f}"))
    if len(shown) <= 8:
        for i, r in enumerate(shown):
            ax.text(i, r["per_mbp"], f"{r['per_mbp']:,.0f}\n{human_bases(r['bases'])}",
                    ha="center", va="bottom", fontsize=8)
        ax.set_ylim(0, max(r["per_mbp"] for r in shown) * 1.3)


PANELS = {
    "unit_lengths": draw_unit_lengths,
    "motifs": draw_motifs,
    "lengths": draw_lengths,
    "copies": draw_copies,
    "records": draw_records,
}


def title_of(s, name):
    bases, n = s.bases()
    non_n = bases - (n or 0)
    total = int(s.total["repeats"])
    text = f"{name}: {total:,} {s.what}"
    if non_n > 0:
        text += f", {total * 1e6 / non_n:,.0f} per Mbp" + (" of non-N bases" if n is not None else "")
    return text


def setup_matplotlib():
    tandoscan_stats.python_with_matplotlib()
    import matplotlib

    matplotlib.use("Agg")
    matplotlib.rcParams.update({"pdf.fonttype": 42, "svg.fonttype": "none", "font.size": 10,
                                "axes.spines.top": False, "axes.grid": True, "grid.alpha": 0.3,
                                "axes.axisbelow": True})
    import matplotlib.pyplot as plt
    import matplotlib.ticker as ticker

    return matplotlib, plt, ticker


def figure(s, name, plt, ticker):
    fig = plt.figure(figsize=(WIDTH_IN, HEIGHT_IN))
    grid = fig.add_gridspec(2, 3, height_ratios=(1, 1.05))
    draw_unit_lengths(fig.add_subplot(grid[0, 0]), s, ticker)
    draw_motifs(fig.add_subplot(grid[0, 1]), s, ticker)
    draw_lengths(fig.add_subplot(grid[0, 2]), s, ticker)
    draw_copies(fig.add_subplot(grid[1, 0]), s, ticker)
    draw_records(fig.add_subplot(grid[1, 1:]), s, ticker)
    fig.suptitle(title_of(s, name), fontsize=14, fontweight="bold")
    fig.text(0.5, 0.005, s.caption(), ha="center", va="bottom", fontsize=9, color="#404040",
             wrap=True)
    fig.tight_layout(rect=(0, 0.03, 1, 0.97))
    return fig


def save(fig, path):
    ending = os.path.splitext(path)[1].lower()
    # No date: the same summary makes the same file.
    metadata = {"png": {"Software": None}, "svg": {"Date": None}, "pdf": {"CreationDate": None}}
    fig.savefig(path, dpi=PNG_DPI, metadata=metadata[ending[1:]])


def main(argv):
    args = argv[1:]
    title = None
    if len(args) >= 3 and not args[-1].lower().endswith(FORMATS):
        title = args.pop()
    if len(args) < 2 or not all(a.lower().endswith(FORMATS) for a in args[1:]):
        sys.stderr.write(__doc__)
        return 2
    try:
        s = tandoscan_stats.read(args[0])
    except (OSError, tandoscan_stats.NotSummary) as e:
        sys.stderr.write(f"{e}\n")
        return 1
    _, plt, ticker = setup_matplotlib()
    fig = figure(s, title or tandoscan_stats.genome_name(s, args[0]), plt, ticker)
    for out in args[1:]:
        save(fig, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
