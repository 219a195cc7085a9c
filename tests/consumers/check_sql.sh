#!/usr/bin/env bash
# The index files load into SQLite with the shipped schema, and a query by
# key returns the offset that the flank check verified.
#   check_sql.sh TANDOSCAN_BINARY WORKDIR
. "$(dirname "$0")/lib.sh"
need_tools samtools sqlite3
prepare "$1" "$2"
verify_flank_index
schema="$here/../../sql/tandoscan_index.sql"

rm -f repeats.db
sqlite3 repeats.db < "$schema" || fail "the schema does not load"
for name in "${names[@]}"; do
    [ -s "runs/off0/${name}_tnd.idx" ] || continue
    sqlite3 -bail repeats.db ".mode tabs" ".import runs/off0/${name}_tnd.idx tandem_repeat_index" ||
        fail "sqlite3 .import of runs/off0/${name}_tnd.idx"
done

# Every line arrived whole, in order.
sqlite3 repeats.db ".mode tabs" \
    "SELECT repeat_key, label, flank_offset FROM tandem_repeat_index ORDER BY rowid;" > dump.tsv
cmp -s dump.tsv all.idx || fail "the table does not hold the index lines: $(diff dump.tsv all.idx | head -5)"
[ "$(sqlite3 repeats.db "SELECT typeof(flank_offset) FROM tandem_repeat_index GROUP BY 1;")" = integer ] ||
    fail "offsets are not stored as integers"

# Queries by key, for a spread of lines (long units keyed by length among them).
n=$(lines verified.tsv); step=$((n / 40 + 1)); k=0; asked=0
while IFS=$'\t' read -r key off; do
    k=$((k + 1))
    case $key in *_1[7-9]_* | *_20_*) ;; *) [ $(( (k - 1) % step )) -eq 0 ] || continue ;; esac
    got=$(sqlite3 repeats.db "SELECT flank_offset FROM tandem_repeat_index WHERE repeat_key = '$key';")
    [ "$got" = "$off" ] || fail "SELECT by key $key gives '$got', the verified offset is $off"
    asked=$((asked + 1))
done < verified.tsv
passed "sql: $(lines all.idx) index lines loaded, $asked keys queried"
