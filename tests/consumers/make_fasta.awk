# Writes a deterministic, repeat-rich multi-record FASTA file on standard
# output: stretches of random bases, perfect and broken tandem repeats of
# 1 to 40 bases per unit, runs of N, upper and lower case, records longer
# and shorter than the 500 flanking bases, each record with its own line
# width. Same output with any awk: integer arithmetic stays below 2^53.
function rnd(n) { seed = (seed * 16807) % 2147483647; return seed % n }
function bases(n,   s, i) { s = ""; for (i = 0; i < n; i++) s = s substr("acgt", rnd(4) + 1, 1); return s }
function repeat_text(unit, copies,   s, i) { s = ""; for (i = 0; i < copies; i++) s = s unit; return s }
function segment(   kind, unit, s, pos) {
    kind = rnd(100)
    if (kind < 40) return bases(20 + rnd(280))
    if (kind < 75) {
        unit = bases(1 + rnd(20))
        return repeat_text(unit, 3 + rnd(10))
    }
    if (kind < 85) {                       # a repeat with one base changed
        unit = bases(2 + rnd(12))
        s = repeat_text(unit, 4 + rnd(6))
        pos = 1 + rnd(length(s))
        return substr(s, 1, pos - 1) substr("acgt", rnd(4) + 1, 1) substr(s, pos + 1)
    }
    if (kind < 92) return repeat_text(substr("nN", rnd(2) + 1, 1), 1 + rnd(60))
    unit = bases(21 + rnd(20))             # longer units than the scan looks for
    return repeat_text(unit, 2 + rnd(3))
}
function record(name, size, width,   s, seg, i) {
    s = ""
    while (length(s) < size) {
        seg = segment()
        if (rnd(3) == 0) seg = toupper(seg)
        s = s seg
    }
    s = substr(s, 1, size)
    print ">" name " generated record of " size " bases"
    for (i = 1; i <= size; i += width) print substr(s, i, width)
}
BEGIN {
    seed = 20240607
    record("chrA", 120000, 60)
    record("chrB", 90000, 70)
    record("short1", 300, 60)
    record("short2", 61, 80)
    record("chrC", 499, 50)
    record("chrD", 60000, 61)
    record("tiny", 40, 60)
}
