"""Reads a tandoscan summary (BASE_tnd.stats.tsv, from -stats) for the
plot and report scripts beside it, and finds a python with matplotlib
when the one running them has none.

A summary is comment lines ("# tandoscan VERSION: COMMAND LINE", then
"# NAME: VALUE" for each parameter), a header line, and rows of the
columns section, key, repeats (loci with -loci), bases, mean_copies,
max_copies, repeats_per_mbp (loci_per_mbp), records, bases_read. Keys of
two parts (copies "2:10", records "chr1:all") part at their last colon:
record IDs may hold colons.
"""
import os
import shlex
import subprocess
import sys

COLUMNS = ("repeats", "bases", "mean_copies", "max_copies", "per_mbp", "records", "bases_read")


class NotSummary(Exception):
    pass


class Summary:
    def __init__(self):
        self.version = None
        self.command = None
        self.params = {}  # the comment lines' NAME: VALUE
        self.what = "repeats"  # "loci" with -loci
        self.sections = {}  # section -> [(key, row)], in file order

    def rows(self, section):
        return self.sections.get(section, [])

    def row(self, section, key):
        for k, r in self.rows(section):
            if k == key:
                return r
        return None

    @property
    def total(self):
        return self.row("total", "all")

    def input_path(self):
        value = self.params.get("input")
        if value is None:
            return None
        try:
            words = shlex.split(value)
            return words[0] if len(words) == 1 else value
        except ValueError:
            return value

    def bases(self):
        """Bases read, and those that are N (None in a summary without them)."""
        all_row, n_row = self.row("sequence", "all"), self.row("sequence", "n")
        bases = int(self.total["bases_read"])
        return bases, (n_row["bases"] if n_row is not None and all_row is not None else None)

    def records(self):
        """Each record with repeats: (ID, bases, N bases, repeats, per Mbp of non-N bases)."""
        out, seen = [], {}
        for key, row in self.rows("record_sequence"):
            record, kind = split_key(key)
            if kind == "all":
                seen = {"id": record, "bases": row["bases"], "repeats": row["repeats"]}
            elif kind == "n":
                seen["n"] = row["bases"]
            elif kind == "non_n":
                seen["per_mbp"] = row["per_mbp"]
                out.append(seen)
        return out

    def caption(self):
        """The run's parameters, on one line."""
        p = self.params
        parts = []
        if self.version:
            parts.append(f"tandoscan {self.version}")
        if "unit_sizes" in p:
            parts.append(f"unit sizes {p['unit_sizes']}")
        if "min_copies" in p:
            parts.append(f"min copies {p['min_copies']} (size:copies)")
        if p.get("min_length", "none") != "none":
            parts.append(f"min length {p['min_length']}")
        if p.get("loci_gap", "none") != "none":
            parts.append(f"loci joined at gap {p['loci_gap']}")
        bases, n = self.bases()
        read = f"{bases:,} bases read"
        if n is not None and bases > 0:
            read += f" ({n:,} N, {100 * n / bases:.1f}%)"
        parts.append(read)
        records = int(self.total["records"])
        parts.append(f"{records:,} record" + ("" if records == 1 else "s"))
        return " · ".join(parts)


def split_key(key):
    head, _, tail = key.rpartition(":")
    return head, tail


def number(text):
    return float(text) if "." in text else int(text)


def read(path):
    s = Summary()
    header = None
    with open(path, encoding="utf-8", errors="replace", newline="") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.startswith("#"):
                text = line[1:].strip()
                if text.startswith("tandoscan ") and ": " in text and s.version is None:
                    s.version, s.command = text[len("tandoscan "):].split(": ", 1)
                elif ": " in text:
                    name, value = text.split(": ", 1)
                    s.params[name] = value
                continue
            fields = line.split("\t")
            if header is None:
                header = fields
                if header[:2] != ["section", "key"] or len(header) != 9:
                    raise NotSummary(f"{path}: not a tandoscan summary")
                s.what = header[2]
                continue
            if len(fields) != 9:
                raise NotSummary(f"{path}: line {n} has {len(fields)} columns, not 9")
            try:
                row = dict(zip(COLUMNS, (number(v) for v in fields[2:])))
            except ValueError:
                raise NotSummary(f"{path}: line {n} holds a value that is no number")
            s.sections.setdefault(fields[0], []).append((fields[1], row))
    if header is None or s.total is None:
        raise NotSummary(f"{path}: no total row: not a tandoscan summary")
    return s


FASTA_ENDINGS = (".gz", ".bgz", ".fa", ".fasta", ".fna", ".fas", ".fsa", ".seq", ".txt")


def genome_name(summary, stats_path):
    """The genome's name: its FASTA file's, less the folders and the endings
    of FASTA and gzip files; for standard input, the summary's base name."""
    path = summary.input_path()
    if path and path != "-":
        name = os.path.basename(path)
        while True:
            for ending in FASTA_ENDINGS:
                if name.lower().endswith(ending) and len(name) > len(ending):
                    name = name[: -len(ending)]
                    break
            else:
                return name
    name = os.path.basename(stats_path)
    return name[: -len("_tnd.stats.tsv")] if name.endswith("_tnd.stats.tsv") else name


def python_with_matplotlib():
    """Carries on when this python has matplotlib; otherwise runs the script
    again with the first python3 on PATH that has it, or says what to
    install and ends."""
    try:
        import matplotlib  # noqa: F401

        return
    except ImportError:
        pass
    # (The same interpreter may have it when started otherwise: this one
    # may run without its site packages.)
    tried, seen = [sys.executable], set()
    if not os.environ.get("TANDOSCAN_PYTHON_SEARCHED"):
        # Every python3 on PATH first, then python3.N.
        names = ["python3"] + [f"python3.{minor}" for minor in range(20, 5, -1)]
        for name in names:
            for folder in os.environ.get("PATH", "").split(os.pathsep):
                candidate = os.path.join(folder or ".", name)
                if not os.access(candidate, os.X_OK) or os.path.isdir(candidate):
                    continue
                if os.path.realpath(candidate) in seen:
                    continue
                seen.add(os.path.realpath(candidate))
                tried.append(candidate)
                ok = subprocess.run([candidate, "-c", "import matplotlib"], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL).returncode == 0
                if ok:
                    env = dict(os.environ, TANDOSCAN_PYTHON_SEARCHED="1")
                    os.execve(candidate, [candidate] + sys.argv, env)
    script = os.path.basename(sys.argv[0])
    sys.stderr.write(
        f"{script}: needs matplotlib, which no python3 on PATH has (tried {', '.join(tried)}).\n"
        "Install it: on Debian or Ubuntu `apt-get install python3-matplotlib`, elsewhere\n"
        "`python3 -m pip install matplotlib`.\n")
    sys.exit(3)
