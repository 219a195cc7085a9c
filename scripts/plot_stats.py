#!/usr/bin/python3
"""Draws a tandoscan summary (BASE_tnd.stats.tsv, from -stats) as a PNG:
repeats per unit length, and the 20 most frequent canonical motifs.

    scripts/plot_stats.py BASE_tnd.stats.tsv OUT.png [TITLE]

Uses Debian's python3-matplotlib (hence /usr/bin/python3).
"""
import csv
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

WIDTH_IN, HEIGHT_IN, DPI = 10, 4, 100  # 1000 x 400 pixels


def main(argv):
    if len(argv) not in (3, 4):
        sys.stderr.write(__doc__)
        return 2
    lengths, motifs, total = [], [], None
    with open(argv[1], newline="") as f:
        reader = csv.DictReader(f, delimiter="\t")
        fields = set(reader.fieldnames or [])
        # A summary of loci (-loci) counts loci where one of repeats counts repeats.
        what = "loci" if "loci" in fields else "repeats"
        if not {"section", "key", what, "records", "bases_read"} <= fields:
            sys.stderr.write(f"{argv[1]}: not a tandoscan summary\n")
            return 1
        for row in reader:
            repeats = int(row[what])
            if row["section"] == "unit_length":
                lengths.append((int(row["key"]), repeats))
            elif row["section"] == "motif":
                motifs.append((row["key"], repeats))
            elif row["section"] == "total":
                total = row
    if total is None:
        sys.stderr.write(f"{argv[1]}: no total row: not a tandoscan summary\n")
        return 1
    motifs.sort(key=lambda m: (-m[1], m[0]))
    motifs = motifs[:20]

    fig, (left, right) = plt.subplots(1, 2, figsize=(WIDTH_IN, HEIGHT_IN), dpi=DPI)
    title = argv[3] if len(argv) == 4 else argv[1]
    fig.suptitle(f"{title}: {int(total[what]):,} {what} in {int(total['bases_read']):,} bases, "
                 f"{int(total['records']):,} records")
    left.bar([k for k, _ in lengths], [n for _, n in lengths], color="#7f7f00")
    left.set_yscale("log")
    left.set_xlabel("unit length (bases)" if what == "repeats" else "main motif length (bases)")
    left.set_ylabel(what)
    right.barh([m for m, _ in reversed(motifs)], [n for _, n in reversed(motifs)], color="#3f3f7f")
    right.set_xscale("log")
    right.set_xlabel(what)
    right.set_title("20 most frequent canonical motifs", fontsize=10)
    right.tick_params(axis="y", labelsize=7)
    fig.tight_layout()
    fig.savefig(argv[2], dpi=DPI)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
