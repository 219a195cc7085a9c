#!/usr/bin/env bash
# The files of a run with -loci over a multi-record genome, each locus
# checked against the genome itself and read by the programs users load
# the files into:
#   - gt gff3validator with the Sequence Ontology takes the GFF3 file;
#     bgzip + tabix index it as it is, and region queries return the
#     loci and members that overlap the region;
#   - samtools faidx: every member's bases are its unit repeated, every
#     locus's bases are what its members, their partial copies and the
#     letters of its structure spell, one after the other;
#   - loci of a record are sorted and lie more than the gap apart, each
#     member within its locus, its locus the feature right before it;
#   - the catalogs (TRGT, HipSTR, LongTR, GangSTR, ExpansionHunter) hold
#     the loci of the GFF3 file that each one takes, with the same spans
#     and IDs, and the ExpansionHunter catalog's regions of a locus of
#     several repeats are those repeats and the bases between them;
#   - the summary counts the loci of the GFF3 file by kind and motif;
#   - with -bgzip, the compressed files hold the same bytes and tabix
#     answers queries over the index beside them.
#   check_loci.sh TANDOSCAN_BINARY WORKDIR
. "$(dirname "$0")/lib.sh"
need_tools samtools gt bgzip tabix python3
bin=$1; work=$2
[ -x "$bin" ] || fail "no tandoscan binary at $bin"
rm -rf "$work"; mkdir -p "$work/z"; cd "$work"

gap=5
awk -f "$here/make_fasta.awk" | sed -e 's/^>chrB /\>NC_007087.2 /' > genome.fa
samtools faidx genome.fa
names=($(cut -f1 genome.fa.fai))
scan=(-seq genome.fa -repsiz 1,6 -minrep 3)
outs=(-gff l -trgt l -hipstr l -longtr l -gangstr l -eh l -stats l)
"$bin" "${scan[@]}" "${outs[@]}" -loci "$gap" > report.txt 2> log.txt ||
    fail "tandoscan -loci exited with status $?"
"$bin" "${scan[@]}" -gff r > /dev/null 2> plain.log || fail "tandoscan exited with status $?"
(cd z && "$bin" -seq ../genome.fa -repsiz 1,6 -minrep 3 "${outs[@]}" -loci "$gap" -bgzip \
    -threads 3 > /dev/null 2> ../z.log) || fail "tandoscan -loci -bgzip exited with status $?"
grep -q $'\trepeat_region\t' l_tnd.gff3 || fail "the GFF3 file holds no locus"

gt gff3validator -typecheck so l_tnd.gff3 > gt.out 2>&1 || fail "gt gff3validator: $(head -n 5 gt.out)"

# The bases samtools reads: each record whole, each locus and each member
# (one line each, in the order of the GFF3 file).
samtools faidx genome.fa "${names[@]}" > records.fa
awk -F'\t' '!/^#/ { print $1 ":" $4 "-" $5 > ($3 == "repeat_region" ? "loci.reg" : "members.reg") }' l_tnd.gff3
for kind in loci members; do
    samtools faidx genome.fa -r $kind.reg |
        awk '/^>/ { if (n++) print seq; seq = ""; next } { seq = seq $0 } END { if (n) print seq }' \
        > $kind.bases
    [ "$(lines $kind.bases)" = "$(lines $kind.reg)" ] ||
        fail "samtools read $(lines $kind.bases) of $(lines $kind.reg) $kind"
done

python3 - "$gap" > checked.txt 2> problems.txt <<'PY' || fail "loci: $(head -n 12 problems.txt)"
import json, re, sys
from collections import Counter

gap = int(sys.argv[1])
problems = []
def bad(what):
    problems.append(what)
    if len(problems) >= 12: finish()
def finish():
    for p in problems: print(p, file=sys.stderr)
    sys.exit(1 if problems else 0)

records, order = {}, []
for line in open("records.fa"):
    line = line.rstrip("\n")
    if line.startswith(">"):
        order.append(line[1:]); records[order[-1]] = []
    else:
        records[order[-1]].append(line.lower())
records = {k: "".join(v) for k, v in records.items()}
rank = {name: i for i, name in enumerate(order)}
COMPLEMENT = str.maketrans("ACGTN", "TGCAN")
def canonical(unit):
    unit = unit.upper()
    rc = unit.translate(COMPLEMENT)[::-1]
    return min(s[i:] + s[:i] for s in (unit, rc) for i in range(len(s)))

def attributes(column):
    return dict(kv.split("=", 1) for kv in column.split(";"))

# The GFF3 file: each locus, then its members.
loci, by_id, by_span = [], {}, {}
locus_bases = iter(open("loci.bases").read().split())
member_bases = iter(open("members.bases").read().split())
for n, line in enumerate(open("l_tnd.gff3"), 1):
    if line.startswith("#"): continue
    f = line.rstrip("\n").split("\t")
    if len(f) != 9: bad(f"gff line {n}: {len(f)} columns"); continue
    a = attributes(f[8])
    start, end = int(f[3]), int(f[4])
    if f[2] == "repeat_region":
        if "Parent" in a: bad(f"gff line {n}: a locus with a Parent")
        l = {"chrom": f[0], "from": start - 1, "to": end, "id": a["ID"], "a": a, "line": n,
             "bases": next(locus_bases).lower(), "members": []}
        if l["id"] in by_id: bad(f"gff line {n}: locus ID {l['id']} twice")
        by_id[l["id"]] = l; by_span[(f[0], start - 1, end)] = l; loci.append(l)
        continue
    bases = next(member_bases).lower()
    parent = a.get("Parent")
    if parent not in by_id: bad(f"gff line {n}: Parent {parent} is no locus"); continue
    l = by_id[parent]
    if l is not loci[-1]: bad(f"gff line {n}: member of {parent} not right after its locus")
    unit, copies, period = a["rpt_unit_seq"], int(a["copies"]), int(a["period"])
    if len(unit) != period or end - start + 1 != period * copies:
        bad(f"gff line {n}: {start}-{end} is not {copies} x {unit}")
    if bases != unit.lower() * copies: bad(f"gff line {n}: samtools reads {bases}, not {copies} x {unit}")
    if a["canonical_motif"] != canonical(unit).lower(): bad(f"gff line {n}: canonical motif of {unit}")
    if f[0] != l["chrom"] or start - 1 < l["from"] or end > l["to"]:
        bad(f"gff line {n}: member {start}-{end} outside its locus {l['id']}")
    l["members"].append({"start": start - 1, "end": end, "unit": unit.upper(), "period": period,
                         "copies": copies, "line": line.rstrip("\n").rsplit(";Parent=", 1)[0]})

# Every repeat of a run without -loci is a member, written as that run writes it.
plain = sorted(l for l in open("r_tnd.gff3") if not l.startswith("#"))
members = sorted(m["line"] + "\n" for l in loci for m in l["members"])
if plain != members: bad(f"the members are not the {len(plain)} repeats of the run without -loci")

# A member widened by its partial copies, fewer than a unit on either side.
def widen(dna, m):
    k, frm, to = m["period"], m["start"], m["end"]
    while frm > 0 and m["start"] - frm + 1 < k and dna[frm - 1] == dna[frm - 1 + k]: frm -= 1
    while to < len(dna) and to - m["end"] + 1 < k and dna[to] == dna[to - k]: to += 1
    return frm, to

kinds, touching = Counter(), 0
for l in loci:
    dna, ms, a = records[l["chrom"]], l["members"], l["a"]
    if not ms: bad(f"locus {l['id']} has no member"); continue
    if l["bases"] != dna[l["from"]:l["to"]]: bad(f"locus {l['id']}: samtools bases differ")
    # The span: the members with their partial copies, each within the gap of those before.
    for m in ms: m["from"], m["to"] = widen(dna, m)
    reach = None
    for m in sorted(ms, key=lambda m: m["from"]):
        if reach is not None and m["from"] > reach: bad(f"locus {l['id']}: a member beyond the gap")
        reach = m["to"] + gap if reach is None else max(reach, m["to"] + gap)
    covered_to, covered, spelled, structure = l["from"], 0, "", ""
    for m in ms:
        # What the member and the letters before it spell: its partial
        # copies on the left are the end of its unit, on the right the start.
        u = m["unit"].lower()
        left, right = m["start"] - m["from"], m["to"] - m["end"]
        whole = (u[len(u) - left:] if left else "") + u * m["copies"] + u[:right]
        if m["from"] > covered_to:
            between = dna[covered_to:m["from"]]
            structure += between.upper(); spelled += between
        structure += f"({m['unit']})n"
        if m["to"] > covered_to:
            spelled += whole[max(0, covered_to - m["from"]):]
            covered += m["to"] - max(m["from"], covered_to); covered_to = m["to"]
    if (min(m["from"] for m in ms), max(m["to"] for m in ms)) != (l["from"], l["to"]):
        bad(f"locus {l['id']} is not the span of its widened members")
    if spelled != l["bases"]: bad(f"locus {l['id']}: members and structure spell {spelled}, samtools reads {l['bases']}")
    if a["structure"] != structure: bad(f"locus {l['id']}: structure {a['structure']}, want {structure}")
    # The literal letters of the structure are the bases between members.
    tokens = re.findall(r"\(([A-Z]+)\)n|([A-Z]+)", a["structure"])
    if "".join(f"({u})n" if u else t for u, t in tokens) != a["structure"] or \
            [u for u, _ in tokens if u] != [m["unit"] for m in ms]:
        bad(f"locus {l['id']}: structure {a['structure']} is not its members in order")
    motifs = list(dict.fromkeys(m["unit"] for m in ms))
    weight = Counter()
    for m in ms: weight[m["unit"]] += m["period"] * m["copies"]
    main = max(motifs, key=lambda u: (weight[u], -motifs.index(u)))
    canon = [canonical(u) for u in motifs]
    kind = "simple" if len(ms) == 1 else "interrupted" if len(set(canon)) == 1 else "compound"
    purity = (covered * 2000 + (l["to"] - l["from"])) // (2 * (l["to"] - l["from"]))
    want = {"motifs": ",".join(motifs), "canonical_motifs": ",".join(canon), "main_motif": main,
            "purity": f"{purity // 1000}.{purity % 1000:03d}", "locus_kind": kind,
            "ID": f"{l['chrom']}_{l['from']}_{l['to']}_{canonical(main)}"}
    for key, value in want.items():
        if a.get(key) != value: bad(f"locus {l['id']}: {key}={a.get(key)}, want {value}")
    l.update(motifs=motifs, main=main, kind=kind, touching=covered == l["to"] - l["from"])
    kinds[kind] += 1; touching += kind == "compound" and l["touching"]

# Loci sorted, records in input order, each more than the gap after the one before.
for before, l in zip(loci, loci[1:]):
    if rank[l["chrom"]] < rank[before["chrom"]]: bad(f"locus {l['id']} before its record's")
    if l["chrom"] == before["chrom"] and not l["from"] > before["to"] + gap:
        bad(f"loci {before['id']} and {l['id']} lie within {gap} bases")
left_partial = sum(m["start"] > m["from"] for l in loci for m in l["members"])
right_partial = sum(m["to"] > m["end"] for l in loci for m in l["members"])
if right_partial == 0 or kinds["compound"] == 0 or kinds["interrupted"] == 0:
    bad(f"too few loci of each kind to check: {dict(kinds)}, {right_partial} partial copies")

# The catalogs: each line a locus of the GFF3 file, all those the catalog takes.
def catalog(name, parse, takes):
    got, ids = [], set()
    for n, line in enumerate(open(name), 1):
        f = line.rstrip("\n").split("\t")
        chrom, frm, to, want_id, check = parse(f)
        l = by_span.get((chrom, frm, to))
        if l is None: bad(f"{name}:{n}: {chrom} {frm}-{to} is no locus"); continue
        if want_id is not None and want_id != l["id"]: bad(f"{name}:{n}: ID {want_id}, locus {l['id']}")
        if l["id"] in ids: bad(f"{name}:{n}: {l['id']} twice")
        ids.add(l["id"]); got.append(l["id"])
        for what in check(f, l): bad(f"{name}:{n}: {what}")
    want = [l["id"] for l in loci if takes(l)]
    if got != want: bad(f"{name}: {len(got)} loci, want the {len(want)} it takes, in order")
    return len(got)

def lenient(l): return l["to"] - l["from"] >= 2
def info(f): return attributes(f[3])
def trgt_check(f, l):
    a = info(f)
    if a["MOTIFS"] != ",".join(l["motifs"]): yield f"MOTIFS {a['MOTIFS']}"
    if a["STRUC"] != l["a"]["structure"]: yield f"STRUC {a['STRUC']}"
def hipstr_check(f, l):
    period = len(l["main"]); tenths = ((l["to"] - l["from"]) * 20 + period) // (2 * period)
    if f[3:5] != [str(period), f"{tenths // 10}.{tenths % 10}"]: yield f"period and copies {f[3:5]}"
def longtr_check(f, l):
    one_length = len({len(u) for u in l["motifs"]}) == 1
    if f[3] != (",".join(l["motifs"]) if one_length else l["main"]): yield f"motifs {f[3]}"
def gangstr_check(f, l):
    if f[3:5] != [str(len(l["main"])), l["main"]]: yield f"period and motif {f[3:5]}"
one_based = lambda f: (f[0], int(f[1]) - 1, int(f[2]))
counts = {
    "TRGT": catalog("l_tnd.trgt.bed", lambda f: (f[0], int(f[1]), int(f[2]), info(f)["ID"], trgt_check),
                    lambda l: not set(l["chrom"]) & set(":-") and l["from"] > 250 and
                    l["to"] + 250 <= len(records[l["chrom"]]) and
                    all(set(u) <= set("ACGTN") for u in l["motifs"])),
    "HipSTR": catalog("l_tnd.hipstr.bed", lambda f: one_based(f) + (f[5], hipstr_check),
                      lambda l: len(l["main"]) <= 9 and lenient(l)),
    "LongTR": catalog("l_tnd.longtr.bed", lambda f: one_based(f) + (f[4], longtr_check),
                      lambda l: lenient(l) and all(u.isalpha() for u in l["motifs"])),
    "GangSTR": catalog("l_tnd.gangstr.bed", lambda f: one_based(f) + (None, gangstr_check),
                       lambda l: True),
}

# ExpansionHunter: several repeats of a locus as one structure when they
# lie apart, within 500 bases, else the main motif over the locus.
IUPAC = set("ACGTBDHKMNSRVWY")
def eh_entry(l):
    dna, ms = records[l["chrom"]], l["members"]
    apart = all(set(m["unit"]) <= IUPAC for m in ms) and all(
        b["end"] <= m["start"] and m["start"] - b["end"] <= 500 and
        set(dna[b["end"]:m["start"]].upper()) <= IUPAC for b, m in zip(ms, ms[1:]))
    if apart:
        regions = [(m["start"], m["end"]) for m in ms]
        structure = f"({ms[0]['unit']})*"
        for b, m in zip(ms, ms[1:]): structure += dna[b["end"]:m["start"]].upper() + f"({m['unit']})*"
    elif set(l["main"]) <= IUPAC:
        regions, structure = [(l["from"], l["to"])], f"({l['main']})*"
    else:
        return None
    frm, to = regions[0][0], regions[-1][1]
    if frm < 1000 or to + 1000 > len(dna) or (dna[frm - 1000:frm] + dna[to:to + 1000]).count("n") > 5:
        return None
    return structure, regions
eh = json.load(open("l_tnd.eh.json"))
got, multi = [], 0
for e in eh:
    l = by_id.get(e.get("LocusId"))
    if l is None: bad(f"ExpansionHunter: {e.get('LocusId')} is no locus"); continue
    got.append(l["id"])
    regions = e["ReferenceRegion"] if isinstance(e["ReferenceRegion"], list) else [e["ReferenceRegion"]]
    spans = []
    for r in regions:
        chrom, frm, to = re.fullmatch(r"(.+):(\d+)-(\d+)", r).groups()
        if chrom != l["chrom"]: bad(f"ExpansionHunter {l['id']}: region {r}")
        spans.append((int(frm), int(to)))
    repeats = re.findall(r"\(([A-Z]+)\)\*", e["LocusStructure"])
    between = re.split(r"\([A-Z]+\)\*", e["LocusStructure"])
    if isinstance(e["ReferenceRegion"], list):
        multi += 1
        if e["VariantType"] != ["Repeat"] * len(spans) or len(repeats) != len(spans) or len(spans) < 2:
            bad(f"ExpansionHunter {l['id']}: {len(spans)} regions, {len(repeats)} repeats, {e['VariantType']}")
            continue
        if between[0] or between[-1]: bad(f"ExpansionHunter {l['id']}: letters outside the repeats")
        dna = records[l["chrom"]]
        for i, ((frm, to), motif) in enumerate(zip(spans, repeats)):
            if (to - frm) % len(motif) or dna[frm:to].upper() != motif * ((to - frm) // len(motif)):
                bad(f"ExpansionHunter {l['id']}: {frm}-{to} is not its motif {motif} repeated")
            if i > 0:
                if not spans[i - 1][1] <= frm <= spans[i - 1][1] + 500:
                    bad(f"ExpansionHunter {l['id']}: regions not ascending within 500 bases")
                if dna[spans[i - 1][1]:frm].upper() != between[i]:
                    bad(f"ExpansionHunter {l['id']}: {between[i]} between the repeats, not the bases")
    elif e["VariantType"] != "Repeat" or len(repeats) != 1 or between != ["", ""]:
        bad(f"ExpansionHunter {l['id']}: {e['LocusStructure']} {e['VariantType']}")
    want = eh_entry(l)
    if want != (e["LocusStructure"], spans): bad(f"ExpansionHunter {l['id']}: {e['LocusStructure']} {spans}, want {want}")
if got != [l["id"] for l in loci if eh_entry(l)]: bad(f"ExpansionHunter: {len(got)} loci, not those it takes")
if multi == 0: bad("ExpansionHunter: no locus of several repeats to check")
counts["ExpansionHunter"] = len(got)

# The summary: loci by kind, by the length and the motif of their main motif.
rows = {}
for n, line in enumerate(l for l in open("l_tnd.stats.tsv") if not l.startswith("#")):
    f = line.rstrip("\n").split("\t")
    if n == 0:
        if f[:3] != ["section", "key", "loci"]: bad(f"summary header {line.strip()}")
        continue
    rows[(f[0], f[1])] = (int(f[2]), int(f[3]))
def tally(ls): return (len(ls), sum(l["to"] - l["from"] for l in ls))
want = {("total", "all"): tally(loci)}
for k in ("simple", "interrupted", "compound"):
    want[("locus_kind", k)] = tally([l for l in loci if l["kind"] == k])
compound = [l for l in loci if l["kind"] == "compound"]
want[("locus_kind", "compound_touching")] = tally([l for l in compound if l["touching"]])
want[("locus_kind", "compound_interrupted")] = tally([l for l in compound if not l["touching"]])
for size in {len(l["main"]) for l in loci}:
    want[("unit_length", str(size))] = tally([l for l in loci if len(l["main"]) == size])
for motif in {canonical(l["main"]) for l in loci}:
    want[("motif", motif)] = tally([l for l in loci if canonical(l["main"]) == motif])
# The distributions and the records' rows: each locus by its span's
# length, by the copies of its main motif's members, in its record (whose
# length samtools gives).
def main_copies(l): return sum(m["copies"] for m in l["members"] if m["unit"] == l["main"])
sizes = {f[0]: int(f[1]) for f in (line.split("\t") for line in open("genome.fa.fai"))}
def grouped(key):
    groups = {}
    for l in loci:
        k = key(l)
        if k is not None: groups.setdefault(k, []).append(l)
    return {k: tally(ls) for k, ls in groups.items()}
for section, key in (("length", lambda l: str(l["to"] - l["from"])),
                     ("copies", lambda l: f"{len(l['main'])}:{main_copies(l)}"),
                     ("motif_copies", lambda l: f"{canonical(l['main'])}:{main_copies(l)}"
                                      if len(l["main"]) <= 6 else None),
                     ("record_unit_length", lambda l: f"{l['chrom']}:{len(l['main'])}")):
    want.update({(section, k): t for k, t in grouped(key).items()})
for chrom, (count, _) in grouped(lambda l: l["chrom"]).items():
    want[("record_sequence", f"{chrom}:all")] = (count, sizes[chrom])
# The N bases of each record, counted here.
n_bases, record = Counter(), None
for line in open("genome.fa"):
    if line.startswith(">"): record = line[1:].split()[0]
    else: n_bases[record] += line.lower().count("n")
for chrom in {l["chrom"] for l in loci}:
    want[("record_sequence", f"{chrom}:n")] = (0, n_bases[chrom])
    want[("record_sequence", f"{chrom}:non_n")] = (want[("record_sequence", f"{chrom}:all")][0],
                                                  sizes[chrom] - n_bases[chrom])
total, n_all = rows[("total", "all")][0], sum(n_bases.values())
if n_all == 0: bad("the genome has no N bases to count")
want.update({("sequence", "all"): (total, sum(sizes.values())), ("sequence", "n"): (0, n_all),
             ("sequence", "non_n"): (total, sum(sizes.values()) - n_all)})
for size in {len(l["main"]) for l in loci}:
    want[("unit_length_non_n", str(size))] = want[("unit_length", str(size))]
if rows != want:
    diff = sorted(set(rows.items()) ^ set(want.items()))[:4]
    bad(f"summary rows differ from the loci of the GFF3 file: {diff}")
k = {key: rows.get(("locus_kind", key), (0, 0))[0] for key in
     ("simple", "interrupted", "compound", "compound_touching", "compound_interrupted")}
if k["simple"] + k["interrupted"] + k["compound"] != rows[("total", "all")][0] or \
        k["compound_touching"] + k["compound_interrupted"] != k["compound"]:
    bad(f"summary: kinds {k} do not add up")

if problems: finish()
print(f"{len(loci)} loci ({dict(kinds)}, {touching} compound touching), "
      f"{sum(len(l['members']) for l in loci)} members, {right_partial} right and {left_partial} left partial copies; "
      + ", ".join(f"{v} {name}" for name, v in counts.items()) + f" ({multi} of several repeats)")
PY

# The catalogs say how many loci each left out.
all=$(grep -c $'\trepeat_region\t' l_tnd.gff3)
for cat in TRGT:trgt HipSTR:hipstr LongTR:longtr ExpansionHunter:eh; do
    name=${cat%:*}; kind=${cat#*:}
    if [ "$kind" = eh ]; then
        count=$(python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))))' l_tnd.eh.json)
    else
        count=$(lines "l_tnd.$kind.bed")
    fi
    left=$(sed -n "s/^ $name catalog: \([0-9]*\) loci left out.*/\1/p" log.txt)
    [ -n "$left" ] && [ "$((left + count))" = "$all" ] ||
        fail "$name catalog: $count loci written and '$left' left out of $all"
done

# tabix: the GFF3 file compressed and indexed by bgzip and tabix, and as
# tandoscan writes it with -bgzip with its own index, answers each region
# with the features (loci and members) that overlap it.
bgzip -c l_tnd.gff3 > l.gff3.gz && tabix -p gff l.gff3.gz 2> tabix.err || fail "tabix -p gff: $(head -n 2 tabix.err)"
for f in z/l_tnd.gff3 z/l_tnd.trgt.bed z/l_tnd.hipstr.bed z/l_tnd.longtr.bed z/l_tnd.gangstr.bed; do
    [ -s "$f.gz" ] && [ -s "$f.gz.tbi" ] || fail "$f.gz or its index is missing"
    zcat "$f.gz" | cmp -s - "${f#z/}" || fail "$f.gz does not hold the bytes of ${f#z/}"
done
# (The summaries' comment lines name their command lines and inputs.)
[ "$(lines z/l_tnd.stats.tsv)" -gt 1 ] && cmp -s <(grep -v '^#' z/l_tnd.stats.tsv) <(grep -v '^#' l_tnd.stats.tsv) &&
    cmp -s z/l_tnd.eh.json l_tnd.eh.json || fail "-bgzip changed the summary or the ExpansionHunter catalog"
regions=(chrA:1-3000 chrA:20000-30000 NC_007087.2:44000-46000 chrD:59000-60000 short1:1-300)
found=0
for region in "${regions[@]}"; do
    chrom=${region%%:*}; span=${region#*:}; from=${span%-*}; to=${span#*-}
    awk -F'\t' -v c="$chrom" -v from="$from" -v to="$to" '!/^#/ && $1 == c && $4 <= to && $5 >= from' \
        l_tnd.gff3 > want.txt
    grep -q $'\trepeat_region\t' want.txt && grep -q 'Parent=' want.txt || fail "no locus in $region"
    for gz in l.gff3.gz z/l_tnd.gff3.gz; do
        tabix "$gz" "$region" > got.txt || fail "tabix $gz $region failed"
        cmp -s got.txt want.txt || fail "tabix $gz $region: $(lines got.txt) lines, want $(lines want.txt)"
    done
    found=$((found + $(lines want.txt)))
done
# A record longer than a range (4 MiB) is scanned a range at a time: loci
# planted across the first range's end, one of them over hundreds of
# bases of repeats a few bases apart, are made whole once, and every file
# is the same at one thread and at four.
python3 - > long.fa <<'PY'
import random
random.seed(9)
edge = 4 << 20
bases = [random.choice("acgt") for _ in range(edge + 300000)]
def plant(at, text):
    bases[at:at + len(text)] = list(text)
plant(edge - 11, "ca" * 8 + "ggt" + "ga" * 8)  # (CA)n GGT (GA)n across the edge
chain = "".join(("at" * 6 + "cc" + "t" * 9 + "gc") for _ in range(30))
plant(edge + 5000 - len(chain) // 2, chain)     # a chain around a later point
plant(edge - 300, chain)                         # and one across the edge
print(">long")
text = "".join(bases)
for i in range(0, len(text), 80):
    print(text[i:i + 80])
PY
for t in 1 4; do
    mkdir -p "long$t"
    (cd "long$t" && "$bin" -seq ../long.fa -repsiz 1,6 -minrep 5 -threads $t -loci 10 \
        -gff l -trgt l -hipstr l -longtr l -gangstr l -eh l -stats l > /dev/null 2> log.txt) ||
        fail "tandoscan on the long record exited with status $?"
done
for f in long1/l_tnd.*; do
    # (The summary's first line names its command line, -threads with it.)
    case $f in
        *.stats.tsv) cmp -s <(grep -v '^# tandoscan ' "$f") <(grep -v '^# tandoscan ' "long4/${f#long1/}") ;;
        *) cmp -s "$f" "long4/${f#long1/}" ;;
    esac || fail "${f#long1/}: not the same at 1 and 4 threads"
done
edge=$((4 << 20))
awk -F'\t' -v edge=$edge '$3 == "repeat_region" && $4 <= edge && $5 > edge' long1/l_tnd.gff3 > across.txt
[ "$(lines across.txt)" -eq 1 ] || fail "$(lines across.txt) loci across the range's end, want 1"
awk -F'\t' -v edge=$edge '$3 == "repeat_region" && $4 <= edge - 299 && $5 >= edge + 200 && /locus_kind=compound/' \
    long1/l_tnd.gff3 | grep -q . || fail "the chain across the range's end is not one compound locus"
awk -F'\t' '$3 == "repeat_region" { if ($4 <= last + 10) bad = 1; last = $5 } END { exit bad }' \
    long1/l_tnd.gff3 || fail "two loci of the long record lie within the gap"

passed "loci: $(cat checked.txt); tabix found $found features in ${#regions[@]} regions; a long record's loci across a range's end made once, the same at 1 and 4 threads"
