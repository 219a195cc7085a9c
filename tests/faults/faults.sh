#!/usr/bin/env bash
# Fault-injection table: each row_* function is one case, run on the built
# binary in a fresh directory.
#   faults.sh BINARY ROW       runs one row (exit 0: pass, 77: skipped)
#   faults.sh BINARY --list    prints the row names
#
# A row sets up its directory, calls `run ARGS...` (the program is invoked
# as "tandoscan", stdin /dev/null, stdout to out.txt unless STDOUT names
# another file, stderr to err.txt; the shell that starts it first runs the
# commands in SETUP, such as a ulimit or the closing of a descriptor), then
# states what must hold:
#   status N           the exit status
#   err_is TEXT        the whole of stderr (TEXT through printf %b)
#   err_has LINES      stderr holds these whole lines (through printf %b)
#   err_lacks TEXT     stderr does not hold this text
#   out_is TEXT        the whole of stdout, the run date masked as <DATE>
#   file_is NAME TEXT  a file's whole content (TEXT through printf %b)
#   same NAME          a file is byte for byte as before the run
#   begins NAME REF    a file's bytes are the first bytes of file REF (or all)
#   is_one_of NAME TEXT...  a file's whole content, the run date masked, is
#                      one of the TEXTs (through printf %b)
#   files NAME...      every entry of the directory after the run, besides
#                      out.txt and err.txt (nothing else was made)
# Every run must also end by itself: no signal, no sanitizer report.
set -uo pipefail

BIN="$(readlink -f "${1:?binary}")"
ROW="${2:?row}"
if [ "$ROW" = --list ]; then
  grep -o '^row_[a-z0-9_]*' "$0" | sed 's/^row_//'
  exit 0
fi

WORK="$(mktemp -d "${TMPDIR:-/tmp}/tandoscan-faults.XXXXXX")"
trap 'chmod -R u+rwx "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
chmod 755 "$WORK"
FAILED=0
STDOUT=out.txt
SETUP=""
AS_USER=""  # uid:gid to run the program as, when set
declare -A BEFORE

bad() {
  echo "FAIL: $*" >&2
  FAILED=1
}

snapshot() {
  local f
  for f in $(find . -mindepth 1 -maxdepth 1 -type f -printf '%P\n'); do
    BEFORE[$f]="$(sha256sum "$f" 2>/dev/null | cut -d' ' -f1)"
  done
}

run() {
  snapshot
  local cmd=(bash -c "$SETUP"$'\n''exec -a tandoscan "$0" "$@"' "$BIN" "$@")
  [ -n "$AS_USER" ] &&
    cmd=(setpriv --reuid="${AS_USER%:*}" --regid="${AS_USER#*:}" --clear-groups "${cmd[@]}")
  "${cmd[@]}" </dev/null >"$STDOUT" 2>err.txt
  STATUS=$?
  [ "$STATUS" -lt 128 ] || bad "ended by signal $((STATUS - 128))"
  if grep -q -e 'Sanitizer' -e 'runtime error:' err.txt; then
    bad "sanitizer report:"
    head -n 30 err.txt >&2
  fi
}

status() { [ "$STATUS" = "$1" ] || bad "status $STATUS, want $1"; }

# Root may read and write any file: a row about permissions runs the
# program as nobody then (skipped where it cannot).
run_as_nobody_when_root() {
  [ "$(id -u)" = 0 ] || return 0
  command -v setpriv >/dev/null && id nobody >/dev/null 2>&1 || skip "root, and no setpriv or nobody"
  AS_USER="$(id -u nobody):$(id -g nobody)"
  setpriv --reuid="${AS_USER%:*}" --regid="${AS_USER#*:}" --clear-groups test -x "$BIN" 2>/dev/null ||
    skip "the binary is out of reach of nobody"
}

show_diff() {  # want got
  diff <(printf '%s' "$1") <(printf '%s' "$2") | head -n 20 >&2
}

DATE_RE='[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}'

err_is() {
  local want got
  want="$(printf '%b' "$1"; echo x)"
  got="$(sed -E "s/$DATE_RE/<DATE>/" err.txt; echo x)"
  [ "$want" = "$got" ] || { bad "stderr differs (want < > got):"; show_diff "$want" "$got"; }
}

err_has() {  # whole lines, in a row (a leading \n asks for an empty line before)
  local want text
  want="$(printf '%b' "$1")"
  text="$(cat err.txt)"
  [[ $'\n'"$text"$'\n' == *$'\n'"$want"$'\n'* ]] ||
    { bad "stderr lacks the line(s) [$want]; it ends:"; tail -n 5 err.txt >&2; }
}

err_lacks() { ! grep -qF -- "$1" err.txt || bad "stderr holds [$1]"; }

out_is() {
  local want got
  want="$(printf '%b' "$1"; echo x)"
  got="$(sed -E "s/$DATE_RE/<DATE>/" "$STDOUT"; echo x)"
  [ "$want" = "$got" ] || { bad "stdout differs (want < > got):"; show_diff "$want" "$got"; }
}

file_is() {
  local want got
  [ -f "$1" ] || { bad "no file $1"; return; }
  want="$(printf '%b' "$2"; echo x)"
  got="$(cat "$1"; echo x)"
  [ "$want" = "$got" ] || { bad "$1 differs (want < > got):"; show_diff "$want" "$got"; }
}

same() {
  [ "${BEFORE[$1]:-}" = "$(sha256sum "$1" 2>/dev/null | cut -d' ' -f1)" ] || bad "$1 changed"
}

# Whether two files are the same, a summary but for its line that names
# the command line (which holds -threads, -quiet and the paths given).
same_but_command_line() {  # A B
  case $1 in
    *.stats.tsv) cmp -s <(grep -v '^# tandoscan ' "$1") <(grep -v '^# tandoscan ' "$2") ;;
    *) cmp -s "$1" "$2" ;;
  esac
}

is_one_of() {  # NAME TEXT...: the whole content (date masked) is one of the TEXTs
  local name="$1" got text
  shift
  got="$(sed -E "s/$DATE_RE/<DATE>/" "$name"; echo x)"
  for text in "$@"; do
    [ "$(printf '%b' "$text"; echo x)" = "$got" ] && return
  done
  bad "$name is none of what it may be; it holds:"
  head -c 300 "$name" >&2
}

begins() {
  [ -f "$1" ] || { bad "no file $1"; return; }
  local n
  n="$(stat -c %s "$1")"
  [ "$n" -le "$(stat -c %s "$2")" ] && cmp -s -n "$n" "$1" "$2" || bad "$1 is not the start of $2"
}

files() {
  local want got
  want="$( (($#)) && printf '%s\n' "$@" | sort -u)"
  got="$(find . -mindepth 1 -maxdepth 1 -printf '%P\n' | grep -vx -e out.txt -e err.txt | sort)"
  [ "$want" = "$got" ] || { bad "directory holds (want < > got):"; show_diff "$want" "$got"; }
}

skip() {
  echo "SKIP: $*"
  exit 77
}

# Echo lines of the common command lines.
ECHO_BASIC='-seq value = in.fa\n-repsiz value = 2\n-repsiz value = 2\n-minrep value = 3\n'
ALL_OUT=(-sql s -chrom 7 -ucsc u -header -morv m)
ECHO_ALL_OUT='-sql value = s\n-chrom value = 7\n-ucsc value = u\n-header = UCSC_HEADER will be printed\n-morv value = m\n'
END_OK=' End of Sequence file!\n total bases read=0 \n End of nucleotides. Exiting!\n'
BED_HEAD='browser position 7:1-1000000\ntrack name=Perfect_Tandem_Repeats color=127,127,0\n'
# One pass that keeps one repeat, as on stderr.
PASS1='Sorting 1 repeat records\nEnd 1st sort\nFiltering repeats\nnreps=1\nAFTER FILTERS nreps=1\n'
# The one repeat of ">r\nacacacac" as a report line.
LINE_R='>r Repeat: PATTERN ca LENGTH 2 TIMES 4 START 1 STOP 9 ID 1 \n'

# A FASTA file with many repeats: 2,000 records of acacacacgtgtgtgt.
many_repeats() {
  awk 'BEGIN { for (i = 1; i <= 2000; i++) printf(">r%d\nacacacacgtgtgtgt\n", i) }' > "$1"
}

# ---- output that cannot be written ----------------------------------------

row_stdout_dev_full() {
  printf '>r\nacacacac\n' > in.fa
  STDOUT=/dev/full
  run -seq in.fa -repsiz 2 -minrep 3
  status 3
  err_has '\nERROR - Cannot write standard output '
  err_lacks 'End of nucleotides. Exiting!'
  files in.fa
}

row_output_dir_missing() {
  printf '>r\nacacacac\n' > in.fa
  run -seq in.fa -repsiz 2 -minrep 3 -sql s -chrom 7 -morv nodir/m -ucsc u
  status 3
  err_has '\nERROR - Cannot open MORV Database input file nodir/m_tnd.feature '
  # The SQL pair was opened first and stays, empty; the BED file is never tried.
  out_is 'Input Sequence File:in.fa Date: <DATE>\n\n'
  file_is s_tnd.idx ''
  file_is s_tnd.tfa ''
  files in.fa s_tnd.idx s_tnd.tfa
}

row_output_is_directory() {
  printf '>r\nacacacac\n' > in.fa
  mkdir u_tnd.bed
  run -seq in.fa -repsiz 2 -minrep 3 -ucsc u -uchrom 7
  status 3
  err_is "$ECHO_BASIC"'-ucsc value = u\n-uchrom value = 7\n\nERROR - Cannot open UCSC Database input file u_tnd.bed \n'
  files in.fa u_tnd.bed
}

# An output file that takes no byte: a symlink to /dev/full.
full_output() {  # link-name message-name
  printf '>r\nacacacac\n' > in.fa
  ln -s /dev/full "$1"
  run -seq in.fa -repsiz 2 -minrep 3 "${ALL_OUT[@]}"
  status 3
  err_has "\\nERROR - Cannot write $1 "
  err_lacks 'End of nucleotides. Exiting!'
}

# How much reached the other files before the failure showed is left open;
# that they exist is not.
row_bed_dev_full() {
  full_output u_tnd.bed
  files in.fa s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed
}

row_feature_dev_full() {
  full_output m_tnd.feature
  files in.fa s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed
}

row_sql_index_dev_full() {
  full_output s_tnd.idx
  files in.fa s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed
}

row_sql_flank_dev_full() {
  full_output s_tnd.tfa
  files in.fa s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed
}

# A limit on the size of a file is a full disk: 3,000 repeats make 3 MB
# of flank file, the limit is 1 MiB.
row_file_size_limit() {
  awk 'BEGIN { printf(">r\n"); for (i = 0; i < 3000; i++) printf("acacacgtt"); printf("\n") }' > in.fa
  SETUP='ulimit -f 1024'
  run -seq in.fa -repsiz 2 -minrep 3 "${ALL_OUT[@]}"
  status 3
  err_has '\nERROR - Cannot write s_tnd.tfa '
  err_lacks 'End of nucleotides. Exiting!'
  files in.fa s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed
}

# Regular files are written a block at a time at known offsets, blocks of
# large parts as they are and out of order: a file-size limit must still
# leave each file a clean start of what it would hold, no hole of zeros,
# at any thread count.
row_file_size_limit_leaves_a_clean_start() {
  awk 'BEGIN { b = "acacacgt"; for (i = 0; i < 23; i++) b = b "acgt"
               printf(">r\n"); for (i = 0; i < 30000; i++) print b }' > in.fa
  "$BIN" -seq in.fa -repsiz 2 -minrep 3 "${ALL_OUT[@]}" >whole.txt 2>/dev/null
  local f
  for f in s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed; do mv "$f" "whole.$f"; done
  local threads
  for threads in 1 4; do
    SETUP='ulimit -f 2048'
    run -seq in.fa -repsiz 2 -minrep 3 "${ALL_OUT[@]}" -threads "$threads"
    status 3
    err_has '\nERROR - Cannot write s_tnd.tfa '
    sed -E "1s/$DATE_RE/<DATE>/" out.txt > out.masked
    sed -E "1s/$DATE_RE/<DATE>/" whole.txt > whole.masked
    begins out.masked whole.masked
    for f in s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed; do
      begins "$f" "whole.$f"
      [ "$(stat -c %s "$f")" -le 2097152 ] || bad "$f grew past the limit"
    done
    [ "$(stat -c %s s_tnd.tfa)" -ge 1048576 ] || bad "s_tnd.tfa lost what fit"
  done
}

# Runs into the file system mounted at `small` until it is full, at 1 and
# 4 threads, from an input of $1 lines: every file a clean start of what it
# would hold; with $2 set, no file holds blocks beyond its last byte.
fill_small_disk() {
  awk -v lines="$1" 'BEGIN { b = "acacacgt"; for (i = 0; i < 23; i++) b = b "acgt"
               printf(">r\n"); for (i = 0; i < lines; i++) print b }' > in.fa
  mkdir whole
  (cd whole && "$BIN" -seq ../in.fa -repsiz 2 -minrep 3 "${ALL_OUT[@]}" >out.txt 2>/dev/null)
  sed -E "1s/$DATE_RE/<DATE>/" whole/out.txt > whole.masked
  local f threads
  for threads in 1 4; do
    find small -maxdepth 1 -type f -delete
    (cd small && bash -c 'exec -a tandoscan "$0" "$@"' "$BIN" -seq ../in.fa -repsiz 2 -minrep 3 \
        "${ALL_OUT[@]}" -threads "$threads" >out.txt 2>../err.txt)
    STATUS=$?
    status 3
    grep -q '^ERROR - Cannot write ' err.txt || bad "no message of the failed write"
    sed -E "1s/$DATE_RE/<DATE>/" small/out.txt > out.masked
    begins out.masked whole.masked
    for f in s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed; do begins "small/$f" "whole/$f"; done
    [ -n "${2:-}" ] || continue
    for f in small/*; do
      [ -f "$f" ] || continue
      [ "$(( $(stat -c '%b * %B' "$f") ))" -le "$(( $(stat -c %s "$f") + 65536 ))" ] ||
        bad "[$threads threads] $f holds blocks beyond its end"
    done
  done
}

# A full disk (a small tmpfs, where the system lets this run mount one):
# every file a clean start of what it would hold, at any thread count.
row_full_disk_leaves_a_clean_start() {
  mkdir small
  mount -t tmpfs -o size=2m tmpfs small 2>/dev/null || skip "cannot mount a tmpfs here"
  trap 'umount "$WORK/small" 2>/dev/null; chmod -R u+rwx "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT
  fill_small_disk 30000
  umount small
}

# The same on an ext4 file system, where large files are given their
# blocks ahead of their ends: what the files hold is still a clean start,
# and once the run ends no file holds blocks beyond its last byte.
row_full_ext4_disk_leaves_a_clean_start() {
  command -v mkfs.ext4 >/dev/null || skip "no mkfs.ext4 here"
  truncate -s 24m disk.img
  mkfs.ext4 -q -F disk.img >/dev/null 2>&1 || skip "cannot make an ext4 file system here"
  mkdir small
  mount -o loop disk.img small 2>/dev/null || skip "cannot mount a file system image here"
  trap 'umount "$WORK/small" 2>/dev/null; chmod -R u+rwx "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT
  fill_small_disk 200000 blocks
  umount small
}

# Standard output may be a file others write to before and after the run,
# through the same open file: the report goes where the file stood, and
# the file stands at the report's end afterwards; a file opened for
# appending gets the report at its end.
row_stdout_file_shared_with_others() {
  awk 'BEGIN { b = "acacacgt"; for (i = 0; i < 23; i++) b = b "acgt"
               printf(">r\n"); for (i = 0; i < 20000; i++) print b }' > in.fa
  "$BIN" -seq in.fa -repsiz 2 -minrep 3 >report.txt 2>/dev/null
  local threads
  for threads in 1 4; do
    { printf 'BEFORE\n'; "$BIN" -seq in.fa -repsiz 2 -minrep 3 -threads "$threads" 2>/dev/null
      printf 'AFTER\n'; } > shared.txt
    { printf 'BEFORE\n'; cat report.txt; printf 'AFTER\n'; } | cmp -s - shared.txt ||
      bad "[$threads threads] the shared file is not BEFORE, the report, AFTER"
    printf 'OLD\n' > appended.txt
    "$BIN" -seq in.fa -repsiz 2 -minrep 3 -threads "$threads" >>appended.txt 2>/dev/null
    { printf 'OLD\n'; cat report.txt; } | cmp -s - appended.txt ||
      bad "[$threads threads] the report was not appended"
  done
  rm -f shared.txt appended.txt report.txt
  files in.fa
}

# Standard error on the open file of standard output (2>&1), a file or a
# pipe: the bytes are as when each flush of either lands as it is made, as
# two appending opens of one file give them. 60,000 records: small ones,
# some without bases, a long one among them; 9 MB of report, so that the
# report's buffer fills and the checks of what was written flush it many
# times. Then a run that stops at a record whose ID an earlier one has,
# and records whose report is larger than the report's buffer.
merged_streams_case() {  # ARGS...: each way of joining the streams gives the same bytes
  local threads
  for threads in 1 4; do
    : > want.txt
    "$BIN" "$@" -threads "$threads" >>want.txt 2>>want.txt
    local status=$?
    "$BIN" "$@" -threads "$threads" >file.txt 2>&1
    [ $? = "$status" ] || bad "[$threads threads] 2>&1 into a file: another status"
    cmp -s want.txt file.txt || bad "[$threads threads] 2>&1 into a file differs"
    "$BIN" "$@" -threads "$threads" 2>&1 | cat > pipe.txt
    cmp -s want.txt pipe.txt || bad "[$threads threads] 2>&1 into a pipe differs"
  done
}

row_merged_streams_land_as_flushed() {
  awk 'BEGIN { for (i = 1; i <= 60000; i++) {
                 if (i % 1000 == 0) { printf(">e%d\n", i); continue }
                 printf(">r%d d\n", i)
                 if (i == 30000) { for (j = 0; j < 500; j++) print "acgtacgtaaaaaccccgggtttacgatcgta"; continue }
                 print "acacacacgtgtgtgtaaaaacccttttt" } }' > in.fa
  merged_streams_case -seq in.fa -repsiz 1,4 -minrep 2 -chrom c -ucsc u
  [ "$(wc -c < want.txt)" -gt 9000000 ] || bad "too little output"
  awk 'BEGIN { for (i = 1; i <= 5000; i++) printf(">r%d\nacacacacgt\n", i == 4000 ? 7 : i) }' > ids.fa
  merged_streams_case -seq ids.fa -repsiz 1,2 -minrep 3 -ucsc u -names
  grep -q '^ERROR - Record 4000 of dna input file ids.fa has the ID r7 of an earlier record $' want.txt ||
    bad "the run on a repeated ID did not stop there"
  # Records of 16,000 random bases, each with 2 MB of report: more than
  # the report's buffer holds, so that it goes out within the record.
  awk 'BEGIN { srand(5); for (i = 1; i <= 4; i++) { printf(">big%d\n", i)
                 for (j = 0; j < 200; j++) { l = ""; for (k = 0; k < 80; k++) l = l substr("acgt", int(rand() * 4) + 1, 1); print l } } }' > big.fa
  merged_streams_case -seq big.fa -repsiz 1,4 -minrep 1
  [ "$(wc -c < want.txt)" -gt 6000000 ] || bad "too little output for the large records"
  rm -f want.txt file.txt pipe.txt u_tnd.bed
  files in.fa ids.fa big.fa
}

# A run that stops at a record whose ID an earlier one has: the summary
# counts the repeats that were written, not those of the records made
# ahead of the one that stopped it; the same at any number of threads.
row_stats_count_what_was_written() {
  awk 'BEGIN { srand(3); for (i = 1; i <= 20000; i++) { printf(">r%d\n", i == 12000 ? 5 : i)
                 n = (i % 100 == 0) ? 6000 : 60; l = ""
                 for (k = 0; k < n; k++) l = l substr("acgt", int(rand() * 4) + 1, 1); print l } }' > in.fa
  local threads first=""
  for threads in 1 4; do
    run -seq in.fa -repsiz 1,6 -minrep 2 -names -stats s -threads "$threads"
    status 4
    err_has '\nERROR - Record 12000 of dna input file in.fa has the ID r5 of an earlier record '
    local lines repeats
    lines="$(grep -c ' Repeat: ' out.txt)"
    repeats="$(awk -F'\t' '$1 == "total" { print $3 }' s_tnd.stats.tsv)"
    [ "$lines" = "$repeats" ] || bad "[$threads threads] $repeats repeats counted, $lines written"
    if [ -z "$first" ]; then first="$(grep -v '^# tandoscan ' s_tnd.stats.tsv)"
    else [ "$first" = "$(grep -v '^# tandoscan ' s_tnd.stats.tsv)" ] || bad "the summary differs with the threads"; fi
  done
  files in.fa s_tnd.stats.tsv
}

# Both streams on a device that takes no byte: the failure is still seen.
row_merged_streams_dev_full() {
  many_repeats in.fa
  STDOUT=/dev/full
  SETUP='exec 2>&1'
  run -seq in.fa -repsiz 1,4 -minrep 2
  status 3
  files in.fa
}

# One record of 20 Mbp with a repeat every 100 bases: 200,000 repeats, whose
# whole flank file is 208 MB, the report 15 MB.
long_record() {
  awk 'BEGIN { b = "acacacgt"; for (i = 0; i < 23; i++) b = b "acgt"
               printf(">r\n"); for (i = 0; i < 200000; i++) print b }' > "$1"
}

# No file grew past 16 MB: two parts of a pass, where the whole run makes
# 208 MB of flank file.
files_stay_small() {
  local f
  for f in "$@"; do
    [ "$(stat -c %s "$f")" -le 16000000 ] || bad "$f grew to $(stat -c %s "$f") bytes after the failed write"
  done
}

# The first failed write stops the work, inside the record: the index file
# takes no byte, the others do not go on to the end of the record.
row_failed_write_stops_the_work() {
  long_record in.fa
  ln -s /dev/full s_tnd.idx
  local threads
  for threads in 1 8; do
    rm -f s_tnd.tfa m_tnd.feature u_tnd.bed
    run -seq in.fa -repsiz 2 -minrep 3 "${ALL_OUT[@]}" -threads "$threads"
    status 3
    err_has '\nERROR - Cannot write s_tnd.idx '
    err_lacks 'End of nucleotides. Exiting!'
    files_stay_small out.txt s_tnd.tfa m_tnd.feature u_tnd.bed
  done
  files in.fa s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed
}

# A reader that goes away at its first 100 bytes stops the work as soon.
row_closed_pipe_stops_the_work() {
  long_record in.fa
  local threads
  for threads in 1 8; do
    rm -f s_tnd.* m_tnd.feature u_tnd.bed
    ( bash -c 'exec -a tandoscan "$0" "$@"' "$BIN" -seq in.fa -repsiz 2 -minrep 3 "${ALL_OUT[@]}" \
        -threads "$threads" 2>err.txt | head -c 100 > first.txt; echo "${PIPESTATUS[0]}" > pipe_status )
    STATUS="$(cat pipe_status)"
    grep -q -e 'Sanitizer' -e 'runtime error:' err.txt && bad "sanitizer report"
    status 3
    err_lacks 'ERROR'
    files_stay_small s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed
  done
  rm -f pipe_status
  files in.fa first.txt s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed
}

# A reader that goes away: no signal death, no storm of messages, status 3.
row_stdout_closed_pipe() {
  many_repeats in.fa
  local status_file=pipe_status
  ( bash -c 'exec -a tandoscan "$0" "$@"' "$BIN" -seq in.fa -repsiz 1,4 -minrep 2 2>err.txt \
      | head -n 1 > first.txt; echo "${PIPESTATUS[0]}" > "$status_file" )
  STATUS="$(cat "$status_file")"
  rm -f "$status_file"
  [ "$STATUS" -lt 128 ] || bad "ended by signal $((STATUS - 128))"
  grep -q -e 'Sanitizer' -e 'runtime error:' err.txt && bad "sanitizer report"
  status 3
  file_is first.txt '>r1 Repeat: PATTERN ca LENGTH 2 TIMES 4 START 1 STOP 9 ID 1 \n'
  err_lacks 'ERROR'
  err_lacks 'End of nucleotides. Exiting!'
  files in.fa first.txt
}

# ---- closed standard streams ----------------------------------------------

# A standard stream closed at start: no output file takes its descriptor.
# Every file holds its own bytes (the first of them when the run stops); a
# closed standard output fails the report's first write, a closed standard
# error loses only the progress lines.
row_closed_standard_streams() {
  printf '>r\nacacacac\n>q\ngtgtgtgt\n' > in.fa
  mkdir ref
  run -seq in.fa -repsiz 1,6 -minrep 3 "${ALL_OUT[@]}"
  status 0
  local f fds
  for f in err.txt s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed; do cp "$f" ref/; done
  sed -E "s/$DATE_RE/<DATE>/" out.txt > ref/out.txt
  for fds in 0 1 2 '0 1' '0 2' '1 2' '0 1 2'; do
    rm -f s_tnd.* m_tnd.feature u_tnd.bed
    SETUP="$(for f in $fds; do printf 'exec %s>&-\n' "$f"; done)"
    run -seq in.fa -repsiz 1,6 -minrep 3 "${ALL_OUT[@]}"
    sed -E "s/$DATE_RE/<DATE>/" out.txt > ref/got.txt
    begins ref/got.txt ref/out.txt
    for f in s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed; do begins "$f" "ref/$f"; done
    case " $fds " in
      *' 1 '*)
        status 3
        [ -s out.txt ] && bad "[$fds] a closed standard output got bytes"
        case " $fds " in
          *' 2 '*) [ -s err.txt ] && bad "[$fds] a closed standard error got bytes" ;;
          *)
            err_has '\nERROR - Cannot write standard output '
            err_lacks 'Repeat:' ;;
        esac ;;
      *)
        status 0
        cmp -s ref/got.txt ref/out.txt || bad "[$fds] stdout differs from a run with every stream open"
        for f in s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed; do
          cmp -s "$f" "ref/$f" || bad "[$fds] $f differs from a run with every stream open"
        done
        case " $fds " in
          *' 2 '*) [ -s err.txt ] && bad "[$fds] a closed standard error got bytes" ;;
          *) cmp -s <(sed -E "s/$DATE_RE/<DATE>/" err.txt) <(sed -E "s/$DATE_RE/<DATE>/" ref/err.txt) ||
               bad "[$fds] stderr differs from a run with every stream open" ;;
        esac ;;
    esac
  done
  files in.fa ref s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed
}

# Standard output closed with nothing to write: no write fails, the run
# ends well. A closed standard input is a sequence file that cannot be read.
row_closed_standard_streams_edges() {
  printf '>r\nacgt\n' > in.fa
  SETUP='exec 1>&-'
  run -seq in.fa -repsiz 2 -minrep 3 -ucsc u -uchrom 7
  status 0
  err_has "$END_OK"
  file_is u_tnd.bed ''
  # Standard error on the file that stands in for the closed standard
  # output (/dev/null) is still no way to write on it.
  SETUP='exec 1>&- 2>/dev/null'
  run -seq in.fa -repsiz 2 -minrep 3 -ucsc u -uchrom 7
  status 0
  file_is u_tnd.bed ''
  SETUP='exec 0<&-'
  run -seq - -repsiz 2 -minrep 3 -ucsc u -uchrom 7
  status 2
  err_has '\nERROR - Cannot read dna input file - '
  file_is u_tnd.bed ''
  files in.fa u_tnd.bed
}

# ---- out of threads, out of memory ----------------------------------------

# Built with AddressSanitizer or ThreadSanitizer, which cannot run under a
# limit of the address space.
sanitized() {
  ldd "$BIN" 2>/dev/null | grep -qE 'lib(a|t)san' || grep -qaE '__(a|t)san_init' "$BIN"
}

# Threads the system will not start (a limit on the processes of a user):
# the run goes on with those that did, its output the same as on one
# thread; without the reader and one worker it stops cleanly, what it
# wrote before in its files.
row_threads_limited() {
  [ "$(id -u)" = 0 ] || skip "not root: cannot run as a user of its own under a process limit"
  command -v setpriv >/dev/null || skip "no setpriv"
  # A user of its own, that no account names and no process runs as: the
  # limit then counts the program's threads alone, whatever else the
  # machine runs (nobody's processes come and go).
  local uid
  for uid in $(seq 61000 61999); do
    getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null ||
      [ -n "$(ps -L -U "$uid" -G "$uid" --no-headers 2>/dev/null)" ] || break
  done
  AS_USER="$uid:$uid"
  setpriv --reuid="$uid" --regid="$uid" --clear-groups test -x "$BIN" 2>/dev/null ||
    skip "the binary is out of reach of another user"
  many_repeats in.fa
  chmod 777 "$WORK"
  mkdir ref
  run -seq in.fa -repsiz 1,4 -minrep 2 "${ALL_OUT[@]}" -threads 1
  status 0
  local f limit others
  for f in s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed; do cp "$f" ref/; done
  sed -E "s/$DATE_RE/<DATE>/" out.txt > ref/out.txt
  # The limit counts every thread of the user, the program's own included
  # (none are expected, but any there are are counted right before each run).
  # LeakSanitizer needs a thread of its own at the end.
  local no_leak_check='export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"'
  for limit in 4 6; do
    rm -f s_tnd.* m_tnd.feature u_tnd.bed
    others="$(ps -L -U "$uid" --no-headers 2>/dev/null | wc -l)"
    SETUP="$no_leak_check; ulimit -u $((others + limit))"
    run -seq in.fa -repsiz 1,4 -minrep 2 "${ALL_OUT[@]}" -threads 16
    status 0
    cmp -s <(sed -E "s/$DATE_RE/<DATE>/" out.txt) ref/out.txt || bad "[limit $limit] stdout differs from a run on one thread"
    for f in s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed; do
      cmp -s "$f" "ref/$f" || bad "[limit $limit] $f differs from a run on one thread"
    done
  done
  for limit in 1 2; do
    rm -f s_tnd.* m_tnd.feature u_tnd.bed
    others="$(ps -L -U "$uid" --no-headers 2>/dev/null | wc -l)"
    SETUP="$no_leak_check; ulimit -u $((others + limit))"
    run -seq in.fa -repsiz 1,4 -minrep 2 "${ALL_OUT[@]}" -threads 16
    status 5
    err_has '\nERROR - Cannot start a thread '
    err_lacks 'End of nucleotides. Exiting!'
    out_is 'Input Sequence File:in.fa Date: <DATE>\n\n'
    file_is u_tnd.bed "$BED_HEAD"
  done
  files in.fa ref s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed
}

# Memory that runs out (a limit of the address space of 50 MB, and a
# record of 50 Mbp to read): the run stops with its message; what it wrote
# before reached its files. A small file runs well under a modest limit.
row_out_of_memory() {
  sanitized && skip "a sanitizer cannot run under a limit of the address space"
  { printf '>r\nacacacac\n>big\n'; head -c 50000000 /dev/zero | tr '\0' 'T'; printf '\n'; } > big.fa
  SETUP='ulimit -v 50000'
  run -seq big.fa -repsiz 2 -minrep 3 -ucsc u -uchrom 7 -header -sql s -chrom 7 -threads 2
  status 5
  err_has '\nERROR - Out of memory '
  err_lacks 'End of nucleotides. Exiting!'
  # The date line and the BED head come before any record; the first
  # record's repeat may have been written before the second ran out.
  local date='Input Sequence File:big.fa Date: <DATE>\n\n'
  is_one_of out.txt "$date" "$date$LINE_R"
  is_one_of u_tnd.bed "$BED_HEAD" "$BED_HEAD"'7\t0\t8\t7_1_ca_4\t1000\t+\n'
  rm -f big.fa
  files s_tnd.idx s_tnd.tfa u_tnd.bed
  printf '>r\nacacacac\n>q\ngtgtgtgt\n' > in.fa
  SETUP='ulimit -v 200000'
  run -seq in.fa -repsiz 1,6 -minrep 3 "${ALL_OUT[@]}"
  status 0
  err_has "$END_OK"
}

# Random bases, N of them in one record named r (awk's own random numbers).
random_record() {
  awk -v n="$1" -v seed="$2" 'BEGIN { srand(seed); printf(">r\n")
    for (i = 0; i < n; i += 100) { s = ""
      for (j = 0; j < 100; j++) s = s substr("acgt", int(rand() * 4) + 1, 1); print s } }'
}

# Dense output within a bound of memory whatever the threads: each case
# runs under a limit of the address space that a run holding the passes'
# output, or a record's repeats, whole would exceed (it would end with
# status 5, nothing of it written), and ends well.
row_dense_output_in_bounded_memory() {
  sanitized && skip "a sanitizer cannot run under a limit of the address space"
  local spec
  # Passes of a long record (two ranges) formatted faster than written:
  # 1.4 GB of files. A size of one copy over a whole record: 260 MB of
  # report. A short record of many sizes of one copy: 200 MB. Six records
  # of 30 Mbp, more than the few that may be read ahead: 700 MB.
  random_record 5000000 7 > long.fa
  random_record 3000000 7 > mid.fa
  random_record 10000 9 > short.fa
  local perm i
  perm="$(printf 'acgt%.0s' $(seq 64))"
  for i in 1 2 3 4 5 6; do
    printf '>r%d\n' "$i"
    head -c 30000000 /dev/urandom | tr '\000-\377' "$perm" | fold -w 100
  done > six.fa
  for spec in '420000 long.fa -repsiz 1,12 -minrep 2 -chrom c -sql o -ucsc o -morv o' \
              '155000 mid.fa -repsiz 1,2 -minrep 1' \
              '95000 short.fa -repsiz 1,300 -minrep 1' \
              '440000 six.fa -repsiz 1,100 -minrep 3'; do
    set -- $spec
    SETUP="ulimit -v $1"
    shift
    run -seq "$@" -threads 4
    status 0
    err_has "$END_OK"
    rm -f o_tnd.* out.txt
  done
  rm -f long.fa mid.fa short.fa six.fa
  files
}

# Long records read one after another into the buffers of records already
# written: on one thread, two records' bases at a time (one scanned or
# written, one read), not a third that sits idle. Each limit sits halfway
# between what two and three buffers of 30 Mbp need, read only and with
# sizes that find almost nothing in random bases (so that no output
# waiting to be written counts); a sanitizer's build skips it, like any
# limit of the address space.
row_long_records_in_two_buffers() {
  sanitized && skip "a sanitizer cannot run under a limit of the address space"
  local perm i spec
  perm="$(printf 'acgt%.0s' $(seq 64))"
  for i in 1 2 3 4; do
    printf '>r%d\n' "$i"
    head -c 30000000 /dev/urandom | tr '\000-\377' "$perm" | fold -w 100
  done > four.fa
  # The first reads only: no unit size fits so many copies.
  for spec in '95000 -repsiz 1 -minrep 2147483647' '127000 -repsiz 6,12 -minrep 3'; do
    set -- $spec
    SETUP="ulimit -v $1"
    shift
    run -seq four.fa "$@" -threads 1
    status 0
    err_has "$END_OK"
  done
  rm -f four.fa
  files
}

# ---- the sequence file ----------------------------------------------------

row_input_missing() {
  run -seq nope.fa -repsiz 2 -minrep 3 "${ALL_OUT[@]}"
  status 2
  err_is '-seq value = nope.fa\n-repsiz value = 2\n-repsiz value = 2\n-minrep value = 3\n'"$ECHO_ALL_OUT"'\nERROR - Cannot open dna input file nope.fa \n'
  out_is ''
  files
}

row_input_is_directory() {
  mkdir d.fa
  run -seq d.fa -repsiz 2 -minrep 3 -ucsc u -uchrom 7
  status 2
  err_has '\nERROR - Cannot read dna input file d.fa '
  err_lacks 'End of'
  file_is u_tnd.bed ''
  files d.fa u_tnd.bed
}

row_input_unreadable() {
  printf '>r\nacacacac\n' > in.fa
  chmod 000 in.fa
  # Root reads any file: run the program as an ordinary user instead.
  chmod 777 "$WORK"
  run_as_nobody_when_root
  run -seq in.fa -repsiz 2 -minrep 3 -ucsc u -uchrom 7
  status 2
  err_has '\nERROR - Cannot open dna input file in.fa '
  files in.fa
}

row_input_is_an_output() {
  printf '>r\nacacacac\n' > s_tnd.idx
  run -seq s_tnd.idx -repsiz 2 -minrep 3 -sql s -chrom 7
  status 3
  err_has '\nERROR - Output file s_tnd.idx is the dna input file s_tnd.idx '
  same s_tnd.idx
  out_is ''
  files s_tnd.idx
}

row_input_linked_as_output() {
  printf '>r\nacacacac\n' > in.fa
  ln -s in.fa u_tnd.bed
  run -seq in.fa -repsiz 2 -minrep 3 -sql s -chrom 7 -ucsc u
  status 3
  err_has '\nERROR - Output file u_tnd.bed is the dna input file in.fa '
  same in.fa
  files in.fa u_tnd.bed
}

# Standard output or two outputs that are one file (a redirection, a hard
# link, a link to a file there or still to be made) are refused before
# anything is written or emptied: the files that were there stay as they
# were. Only regular files are compared: /dev/null twice is fine.
row_outputs_that_are_one_file() {
  printf '>r\nacacacac\n' > in.fa
  printf 'old\n' > u_tnd.bed
  SETUP='exec >>u_tnd.bed'
  run -seq in.fa -repsiz 2 -minrep 3 "${ALL_OUT[@]}"
  status 3
  err_has '\nERROR - Output file u_tnd.bed is standard output '
  same u_tnd.bed
  files in.fa u_tnd.bed
  rm u_tnd.bed
  SETUP='exec >>in.fa'
  run -seq in.fa -repsiz 2 -minrep 3 "${ALL_OUT[@]}"
  status 3
  err_has '\nERROR - Standard output is the dna input file in.fa '
  same in.fa
  files in.fa
  SETUP=''
  local link
  for link in 'ln' 'ln -s'; do
    printf 'old\n' > m_tnd.feature
    $link m_tnd.feature u_tnd.bed
    run -seq in.fa -repsiz 2 -minrep 3 "${ALL_OUT[@]}"
    status 3
    err_has '\nERROR - Output files m_tnd.feature and u_tnd.bed are the same file '
    same m_tnd.feature
    out_is ''
    files in.fa m_tnd.feature u_tnd.bed
    rm -f m_tnd.feature u_tnd.bed
  done
  # A link to an output that this run makes: the ones before it are made.
  ln -s m_tnd.feature u_tnd.bed
  run -seq in.fa -repsiz 2 -minrep 3 "${ALL_OUT[@]}"
  status 3
  err_has '\nERROR - Output files m_tnd.feature and u_tnd.bed are the same file '
  out_is 'Input Sequence File:in.fa Date: <DATE>\n\n'
  file_is m_tnd.feature ''
  files in.fa s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed
  rm -f s_tnd.* m_tnd.feature u_tnd.bed
  ln -s /dev/null u_tnd.bed
  STDOUT=/dev/null
  run -seq in.fa -repsiz 2 -minrep 3 "${ALL_OUT[@]}"
  status 0
  err_has "$END_OK"
}

# ---- what the sequence file holds -----------------------------------------

row_empty_file() {
  : > in.fa
  run -seq in.fa -repsiz 2 -minrep 3 "${ALL_OUT[@]}"
  status 0
  err_is "$ECHO_BASIC$ECHO_ALL_OUT"'Input Sequence File:in.fa Date:<DATE>\n\n'"$END_OK"
  out_is 'Input Sequence File:in.fa Date: <DATE>\n\n'
  file_is u_tnd.bed "$BED_HEAD"
  file_is s_tnd.idx ''
  file_is s_tnd.tfa ''
  file_is m_tnd.feature ''
  files in.fa s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed
}

# Records named by their IDs and none with bases: no sequence to open the
# browser at, so the BED file's head is the track line alone.
row_names_header_without_bases() {
  printf '>chr1\n\n>chr2\n' > in.fa
  run -seq in.fa -repsiz 2 -minrep 3 -names -header -ucsc u
  status 0
  file_is u_tnd.bed 'track name=Perfect_Tandem_Repeats color=127,127,0\n'
  run -seq in.fa -repsiz 2 -minrep 3 -header -ucsc u -chrom 7
  status 0
  file_is u_tnd.bed "$BED_HEAD"
  files in.fa u_tnd.bed
}

row_only_header() {
  printf '>chr1\n' > in.fa
  run -seq in.fa -repsiz 2 -minrep 3
  status 0
  err_is "$ECHO_BASIC"' INFO: Program read 0 bases \n total bases read=0 \n'"$END_OK"
  out_is ''
  files in.fa
}

row_header_at_end_without_newline() {
  printf '>r\nacacacac\n>last' > in.fa
  run -seq in.fa -repsiz 2 -minrep 3
  status 0
  err_is "$ECHO_BASIC"' INFO: Program read 8 bases \n total bases read=8 \n'"$PASS1"' INFO: Program read 0 bases \n total bases read=0 \n'"$END_OK"
  out_is "$LINE_R"
  files in.fa
}

row_empty_records_between() {
  printf '>a\nacacacac\n>e1\n>e2\n\n>b\ngtgtgtgt\n' > in.fa
  run -seq in.fa -repsiz 2 -minrep 3
  status 0
  err_is "$ECHO_BASIC"' INFO: Program read 8 bases \n total bases read=8 \n'"$PASS1"' INFO: Program read 0 bases \n total bases read=0 \n INFO: Program read 0 bases \n total bases read=0 \n INFO: Program read 8 bases \n total bases read=8 \n'"$PASS1$END_OK"
  out_is '>a Repeat: PATTERN ca LENGTH 2 TIMES 4 START 1 STOP 9 ID 1 \n>b Repeat: PATTERN tg LENGTH 2 TIMES 4 START 1 STOP 9 ID 1 \n'
  files in.fa
}

row_header_100000_chars() {
  { printf '>'; head -c 100000 /dev/zero | tr '\0' 'A'; printf '\nacacacac\n'; } > in.fa
  run -seq in.fa -repsiz 2 -minrep 3
  status 0
  err_has ' INFO: Program read 8 bases '
  out_is '>AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA Repeat: PATTERN ca LENGTH 2 TIMES 4 START 1 STOP 9 ID 1 \n'
  files in.fa
}

row_crlf() {
  printf '>chr7\r\nACACAC\r\nACACAC\r\n' > in.fa
  run -seq in.fa -repsiz 2 -minrep 3 -ucsc u -uchrom 7
  status 0
  out_is '>chr7 Repeat: PATTERN ca LENGTH 2 TIMES 6 START 1 STOP 13 ID 1 \n'
  file_is u_tnd.bed '7\t0\t12\t7_1_ca_6\t1000\t+\n'
  files in.fa u_tnd.bed
}

row_nul_and_high_bytes() {
  printf '>r\nac\0ac\200\377ac\303\251a\0c\n' > in.fa
  run -seq in.fa -repsiz 2 -minrep 3
  status 0
  err_has ' INFO: Program read 8 bases '
  out_is "$LINE_R"
  files in.fa
}

row_starts_with_blank_line() {
  printf '\n>r\nacacacac\n' > in.fa
  run -seq in.fa -repsiz 2 -minrep 3
  status 88
  err_is "$ECHO_BASIC"' base read =\n.\n FATAL ERROR: Sequence file NOT in FASTA format\n'
  out_is ''
  files in.fa
}

row_starts_with_letter() {
  printf 'acacacac\n' > in.fa
  run -seq in.fa -repsiz 2 -minrep 3 "${ALL_OUT[@]}"
  status 88
  err_has ' base read =a.'
  err_has ' FATAL ERROR: Sequence file NOT in FASTA format'
  # What was written before the refusal is not lost.
  out_is 'Input Sequence File:in.fa Date: <DATE>\n\n'
  file_is u_tnd.bed "$BED_HEAD"
  file_is s_tnd.idx ''
  files in.fa s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed
}

row_record_of_50000000_bases() {
  { printf '>big\n'; head -c 50000000 /dev/zero | tr '\0' 'T'; printf '\n'; } > big.fa
  run -seq big.fa -repsiz 1,3 -minrep 3 -ucsc u -uchrom 7
  status 0
  local pass0='Sorting 1 repeat records\nEnd 1st sort\nFiltering repeats\nnreps=1\nAFTER FILTERS nreps=0\n'
  local bed1=' Starting print_UCSC_file\n Total unique repeats written into UCSC .bed file= 1\n'
  local bed0=' Starting print_UCSC_file\n Total unique repeats written into UCSC .bed file= 0\n'
  err_is '-seq value = big.fa\n-repsiz range value = 1,3\n-repsiz values = 1 to 3\n-minrep value = 3\n-ucsc value = u\n-uchrom value = 7\n INFO: Program read 50000000 bases \n total bases read=50000000 \n'"$PASS1$bed1$pass0$bed0$pass0$bed0$END_OK"
  out_is '>big Repeat: PATTERN t LENGTH 1 TIMES 50000000 START 1 STOP 50000001 ID 1 \n'
  file_is u_tnd.bed '7\t0\t50000000\t7_1_t_50000000\t1000\t+\n'
  rm -f big.fa
  files u_tnd.bed
}

# Zero bytes after the last gzip member (tape or tar padding), past the end
# of a read block too, end the stream as its end does, as gzip takes them;
# from a file and through a pipe, whose reads come in pieces.
row_gzip_zero_padding() {
  command -v gzip >/dev/null || skip "no gzip"
  printf '>r\nacacacac\n' | gzip -n > in.fa.gz
  head -c $((3 * 1024 * 1024 + 17)) /dev/zero >> in.fa.gz
  gzip -t in.fa.gz 2>/dev/null || bad "gzip -t refuses the padded file"
  local read_log=' INFO: Program read 8 bases \n total bases read=8 \n'"$PASS1$END_OK"
  run -seq in.fa.gz -repsiz 2 -minrep 3
  status 0
  err_is '-seq value = in.fa.gz\n-repsiz value = 2\n-repsiz value = 2\n-minrep value = 3\n'"$read_log"
  out_is "$LINE_R"
  mkfifo pipe
  cat in.fa.gz > pipe &
  run -seq pipe -repsiz 2 -minrep 3
  wait
  status 0
  err_is '-seq value = pipe\n-repsiz value = 2\n-repsiz value = 2\n-minrep value = 3\n'"$read_log"
  out_is "$LINE_R"
  files in.fa.gz pipe
}

# ---- option errors: nothing is opened or made -----------------------------

# Every option that takes a value, given as the last argument.
row_missing_values() {
  local opt msg
  for opt in -seq -repsiz -minrep -off -chrom -uchrom -mchrom -sql -ucsc -morv -threads; do
    msg="$opt"
    [ "$opt" = -off ] && msg=-offset
    run "$opt"
    status 20
    err_has "FATAL ERROR: No argument for $msg switch"
    [ "$(grep -c 'FATAL Errors, exiting program' err.txt)" = 1 ] || bad "$opt: closing line not once"
    [ "$(tail -n 1 err.txt)" = ' FATAL Errors, exiting program' ] || bad "$opt: not closed"
  done
  files
}

row_bad_numbers() {
  run -seq in.fa -repsiz x -minrep 3
  status 20
  err_is '-seq value = in.fa\n-repsiz value = x\nFATAL ERROR: Bad argument for -repsiz switch: x is not a number\n-minrep value = 3\n FATAL Errors, exiting program\n'
  run -seq in.fa -repsiz 2 -minrep 0
  status 20
  err_has 'FATAL ERROR: Bad argument for -minrep switch: 0 is below 1'
  run -seq in.fa -repsiz 0 -minrep 3
  status 20
  err_has 'FATAL ERROR: Bad argument for -repsiz switch: 0 is below 1'
  run -seq in.fa -repsiz 2, -minrep 3
  status 20
  err_has 'FATAL ERROR: Bad argument for -repsiz switch: 2, has no second number'
  run -seq in.fa -repsiz 2 -minrep 2147483648
  status 20
  err_has 'FATAL ERROR: Bad argument for -minrep switch: 2147483648 is out of range'
  run -seq in.fa -repsiz 2 -minrep 3 -off -2147483649
  status 20
  err_has 'FATAL ERROR: Bad argument for -offset switch: -2147483649 is out of range'
  # Text after a number is refused (12abc is not 12); blanks are not text.
  printf '>r\nacacacac\n' > in.fa
  run -seq in.fa -repsiz ' 2abc' -minrep +3x -ucsc u -uchrom 7
  status 20
  err_has 'FATAL ERROR: Bad argument for -repsiz switch:  2abc has text after its number'
  err_has 'FATAL ERROR: Bad argument for -minrep switch: +3x has text after its number'
  out_is ''
  run -seq in.fa -repsiz ' 2 ' -minrep '+3 '
  status 0
  err_has '-repsiz value = 2'
  err_has '-minrep value = 3'
  out_is "$LINE_R"
  files in.fa
}

row_labels_with_tabs() {
  local opt
  for opt in -chrom -uchrom -mchrom; do
    run -seq in.fa -repsiz 2 -minrep 3 "$opt" $'a\tb'
    status 20
    err_has "FATAL ERROR: Bad argument for $opt switch: a label may not hold a tab, newline or carriage return"
  done
  run -seq in.fa -repsiz 2 -minrep 3 -chrom $'x\ny'
  status 20
  run -seq in.fa -repsiz 2 -minrep 3 -chrom $'x\r'
  status 20
  files
}

# Every kind of error at once: one message each, one closing line.
row_all_errors_at_once() {
  run -repsiz 2,1501 -minrep -1 -off abc -chrom $'a\tb' -uchrom $'c\rd' -mchrom $'e\nf' -repsiz x,2 -morv m -threads 0 -sql
  status 20
  err_is '-repsiz range value = 2,1501\n-repsiz values = 2 to 1501\n repsize range error: out of range\n end value(1501) greater then MAX_REPSIZE(1500)\n-minrep value = -1\nFATAL ERROR: Bad argument for -minrep switch: -1 is below 1\nFATAL ERROR: Bad argument for -offset switch: abc is not a number\nFATAL ERROR: Bad argument for -chrom switch: a label may not hold a tab, newline or carriage return\nFATAL ERROR: Bad argument for -uchrom switch: a label may not hold a tab, newline or carriage return\nFATAL ERROR: Bad argument for -mchrom switch: a label may not hold a tab, newline or carriage return\n-repsiz range value = x,2\nFATAL ERROR: Bad argument for -repsiz switch: x,2 is not a number\n-morv value = m\n-threads value = 0\nFATAL ERROR: Bad argument for -threads switch: 0 is below 1\nFATAL ERROR: No argument for -sql switch\n FATAL ERROR: no sequence file given (-seq)\n FATAL Errors, exiting program\n'
  out_is ''
  files
}

# Two runs whose standard output is one open file (`{ a & b; } > f`,
# `xargs -P 2`): each writes where the shared offset stands, so that the
# file holds every line of both, whole.
row_stdout_shared_by_two_runs() {
  local f
  for f in a b; do
    awk -v seed="$f" 'BEGIN { srand(seed == "a" ? 3 : 5); print ">" seed
      for (i = 0; i < 10000; i++) { l = ""
        for (j = 0; j < 60; j++) l = l substr("acgt", int(rand() * 4) + 1, 1); print l } }' \
      > "$f.fa"
    "$BIN" -seq "$f.fa" -repsiz 1,6 -minrep 3 > "$f.str" 2>/dev/null
  done
  sort a.str b.str > want.txt
  local threads
  for threads in 1 4; do
    { "$BIN" -seq a.fa -repsiz 1,6 -minrep 3 -threads "$threads" 2>/dev/null &
      "$BIN" -seq b.fa -repsiz 1,6 -minrep 3 -threads "$threads" 2>/dev/null; wait; } > both.str
    sort both.str | cmp -s - want.txt || bad "[$threads threads, & ] lines lost or broken"
    printf 'a.fa\nb.fa\n' |
      xargs -P 2 -I{} "$BIN" -seq {} -repsiz 1,6 -minrep 3 -threads "$threads" 2>/dev/null > both.str
    sort both.str | cmp -s - want.txt || bad "[$threads threads, xargs -P 2] lines lost or broken"
    if command -v parallel >/dev/null; then
      parallel --will-cite --ungroup -j 2 "$BIN" -seq {} -repsiz 1,6 -minrep 3 -threads "$threads" \
        ::: a.fa b.fa 2>/dev/null > both.str
      sort both.str | cmp -s - want.txt || bad "[$threads threads, parallel -u] lines lost or broken"
    fi
  done
  rm -f a.str b.str want.txt both.str
  files a.fa b.fa
}

# ---- files made whole ----------------------------------------------------

# The files beyond the report and the index, flank, feature and BED files
# are written under a temporary name beside their own and renamed into
# place once complete.
WHOLE_OUT=(-gff g -trgt t -hipstr h -gangstr a -eh e -stats x)
WHOLE_FILES=(g_tnd.gff3 t_tnd.trgt.bed h_tnd.hipstr.bed a_tnd.gangstr.bed e_tnd.eh.json x_tnd.stats.tsv)

# Names of temporary files left in a directory.
temporaries() { find "${1:-.}" -maxdepth 1 -name '.*.??????' -printf '%P\n'; }

old_whole_files() {  # DIR: each file of WHOLE_FILES holds "old"
  local f
  for f in "${WHOLE_FILES[@]}"; do printf 'old\n' > "$1/$f"; done
}

# A disk that fills while the files made whole are written or copied into
# place: the run fails, and each of them either stays as it was or is
# not there; no temporary file stays.
row_whole_files_on_a_full_disk() {
  mkdir small
  mount -t tmpfs -o size=2m tmpfs small 2>/dev/null || skip "cannot mount a tmpfs here"
  trap 'umount "$WORK/small" 2>/dev/null; chmod -R u+rwx "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT
  random_record 165000 7 > in.fa
  local old f
  for old in no yes; do
    find small -mindepth 1 -delete
    [ "$old" = yes ] && old_whole_files small
    run -seq in.fa -repsiz 1,6 -minrep 3 -gff small/g -trgt small/t -hipstr small/h \
      -gangstr small/a -eh small/e -stats small/x
    status 3
    grep -q '^ERROR - Cannot write small/' err.txt || bad "[$old] no message of the failed write"
    for f in "${WHOLE_FILES[@]}"; do
      if [ "$old" = yes ]; then
        [ "$(cat "small/$f")" = old ] || bad "[$old] small/$f is not the file it was"
      else
        [ ! -e "small/$f" ] || bad "[$old] small/$f was made by a run that failed"
      fi
    done
    [ -z "$(temporaries small)" ] || bad "[$old] temporary files left: $(temporaries small)"
  done
  # Compressed and indexed: neither a file nor its index is made.
  find small -mindepth 1 -delete
  run -seq in.fa -repsiz 1,6 -minrep 3 -gff small/g -trgt small/t -hipstr small/h \
    -gangstr small/a -bgzip
  status 3
  [ -z "$(find small -mindepth 1)" ] || bad "[-bgzip] files left: $(find small -mindepth 1)"
  umount small
}

# Names of any length the file system takes: the temporary names beside
# them are cut to fit.
row_whole_files_with_long_names() {
  printf '>r\nacacacacgtgtgtgt\n' > in.fa
  local g e
  g="$(printf 'g%.0s' $(seq 245))"  # g..._tnd.gff3: 255 characters
  e="$(printf 'e%.0s' $(seq 243))"  # e..._tnd.eh.json: 255 characters
  run -seq in.fa -repsiz 2 -minrep 3 -gff "$g" -eh "$e"
  status 0
  mkdir short
  (cd short && "$BIN" -seq ../in.fa -repsiz 2 -minrep 3 -gff g -eh e >/dev/null 2>&1)
  cmp -s "${g}_tnd.gff3" short/g_tnd.gff3 || bad "the GFF3 file of the long name differs"
  cmp -s "${e}_tnd.eh.json" short/e_tnd.eh.json || bad "the catalog of the long name differs"
  [ -z "$(temporaries)" ] || bad "temporary files left"
  files in.fa short "${g}_tnd.gff3" "${e}_tnd.eh.json"
}

# A directory where no new file can be made, its old files writable: they
# stay as they were, and the message says why.
row_whole_files_kept_when_none_can_be_made() {
  printf '>r\nacacacacgtgtgtgt\n' > in.fa
  mkdir ro
  old_whole_files ro
  chmod 666 ro/*
  run_as_nobody_when_root  # root makes files anywhere
  chmod 555 ro
  local opt base f
  for opt in -gff -trgt -eh -stats; do
    run -seq in.fa -repsiz 2 -minrep 3 "$opt" ro/z
    status 3
    grep -q '^ERROR - Cannot open .* ro/z_tnd\..*: no new file can be made beside it (Permission denied) $' err.txt ||
      bad "[$opt] the message does not say why: $(tail -n 1 err.txt)"
  done
  for f in ro/*; do [ "$(cat "$f")" = old ] || bad "$f is not the file it was"; done
  chmod 755 ro
  files in.fa ro
}

# SIGTERM, SIGINT and SIGHUP in the middle of a run (its report held up by
# a pipe nobody reads): the files made whole stay as they were, no
# temporary file stays, and the run ends by the signal.
row_whole_files_at_signals() {
  random_record 1000000 11 > in.fa
  mkfifo held
  exec 8<>held  # open for reading, never read: the run's writes wait
  local sig n pid got
  for sig in TERM INT HUP; do
    old_whole_files .
    (set -m; exec -a tandoscan "$BIN" -seq in.fa -repsiz 1,6 -minrep 3 "${WHOLE_OUT[@]}" \
       -threads 2 >held 2>err.txt) &
    pid=$!
    for n in $(seq 100); do [ -n "$(temporaries)" ] && break; sleep 0.05; done
    sleep 0.3
    kill -"$sig" "$pid"
    wait "$pid" 2>/dev/null
    got=$?
    [ "$got" = $((128 + $(kill -l "$sig"))) ] || bad "[$sig] status $got, want the signal's"
    for f in "${WHOLE_FILES[@]}"; do [ "$(cat "$f")" = old ] || bad "[$sig] $f is not the file it was"; done
    [ -z "$(temporaries)" ] || bad "[$sig] temporary files left: $(temporaries)"
  done
  exec 8<&-
  rm -f held
  files in.fa "${WHOLE_FILES[@]}"
}

# Two runs on one base name at once. A file that is created or emptied is
# taken by one run only: the other is refused before it empties anything.
# A file made whole is whole from one of them. No file holds bytes of both.
row_two_runs_on_one_base() {
  printf '>r\nacacacac\n' > in.fa
  printf 'old\n' > u_tnd.bed
  exec 9>>u_tnd.bed
  flock -n 9 || skip "no flock here"
  run -seq in.fa -repsiz 2 -minrep 3 -ucsc u -uchrom 7
  exec 9>&-
  status 3
  err_has '\nERROR - Output file u_tnd.bed is being written by another run '
  same u_tnd.bed
  random_record 2000000 5 > in.fa
  mkdir ref
  cp in.fa ref/
  (cd ref && "$BIN" -seq in.fa -repsiz 1,6 -minrep 3 -ucsc u -uchrom 7 "${WHOLE_OUT[@]}" \
     >/dev/null 2>&1)
  local i a b f
  for i in 1 2 3; do
    "$BIN" -seq in.fa -repsiz 1,6 -minrep 3 -ucsc u -uchrom 7 "${WHOLE_OUT[@]}" >/dev/null 2>a.err &
    "$BIN" -seq in.fa -repsiz 1,6 -minrep 3 -ucsc u -uchrom 7 "${WHOLE_OUT[@]}" >/dev/null 2>b.err
    b=$?
    wait $!
    a=$?
    for f in a b; do
      case "${!f}" in
        0) ;;
        3) grep -q 'is being written by another run' "$f.err" || bad "[$i] run $f: status 3, $(tail -n 1 "$f.err")" ;;
        *) bad "[$i] run $f: status ${!f}" ;;
      esac
    done
    [ "$a" = 0 ] || [ "$b" = 0 ] || bad "[$i] neither run ended well"
    for f in u_tnd.bed "${WHOLE_FILES[@]}"; do
      cmp -s "$f" "ref/$f" || bad "[$i] $f is not whole from one run"
    done
  done
  [ -z "$(temporaries)" ] || bad "temporary files left"
  rm -rf ref a.err b.err
  files in.fa u_tnd.bed "${WHOLE_FILES[@]}"
}

# A file made whole replaces the file its name leads to: through a link,
# the file the link leads to (the link stays); with the mode of the file it
# replaces, or of a new file.
row_whole_files_through_links_and_modes() {
  printf '>r\nacacacacgtgtgtgt\n' > in.fa
  mkdir real
  printf 'old\n' > real/g.gff3
  ln -s real/g.gff3 g_tnd.gff3
  printf 'old\n' > t_tnd.trgt.bed
  chmod 640 t_tnd.trgt.bed
  SETUP='umask 027'
  run -seq in.fa -repsiz 2 -minrep 3 -gff g -trgt t -eh e
  status 0
  [ -L g_tnd.gff3 ] || bad "the link was replaced"
  grep -q '^##gff-version 3' real/g.gff3 || bad "the file the link leads to was not made"
  [ "$(stat -c %a t_tnd.trgt.bed)" = 640 ] || bad "the replaced file's mode is $(stat -c %a t_tnd.trgt.bed)"
  [ "$(stat -c %a e_tnd.eh.json)" = 640 ] || bad "a new file's mode is $(stat -c %a e_tnd.eh.json) (umask 027)"
  [ -z "$(temporaries)$(temporaries real)" ] || bad "temporary files left"
  files in.fa real g_tnd.gff3 t_tnd.trgt.bed e_tnd.eh.json
}

# ---- record IDs that files and messages cannot carry as they are ----------

# The ExpansionHunter catalog on record IDs that look like UTF-8 and are
# not: Python's strict json module reads it; the records whose IDs are
# valid UTF-8 (multi-byte, a quote and a backslash too) keep their loci,
# each region naming its record byte for byte; the others (Latin-1 next to
# the same name in UTF-8, an overlong form, a surrogate, above U+10FFFF, a
# sequence cut short) are left out and counted.
row_eh_catalog_strict_json_for_any_id() {
  command -v python3 >/dev/null || skip "no python3"
  local flank id
  flank="$(head -c 1000 /dev/zero | tr '\0' c)"
  for id in chr1 $'caf\xc3\xa9' $'caf\xe9' $'ov\xc0\xaf' $'sur\xed\xa0\x80' \
      $'big\xf4\x90\x80\x80' $'cut\xe2\x82' $'dna\xf0\x9f\xa7\xac' $'top\xf4\x8f\xbf\xbf' 'q"b\s'; do
    printf '>%s\n%sggacacacgg%s\n' "$id" "$flank" "$flank"
  done > in.fa
  run -seq in.fa -repsiz 2 -minrep 3 -eh e
  status 0
  err_has " ExpansionHunter catalog: 5 repeats left out (a record ID not in UTF-8 or with ':' or '-', motif letters other than ACGTBDHKMNSRVWY, or flanks of 1000 bases beyond the record or with more than 5 n)"
  python3 - e_tnd.eh.json > loci.txt 2> python.txt <<'PY' || bad "python3's json module refuses the catalog: $(tail -n 1 python.txt)"
import json, sys
with open(sys.argv[1], encoding="utf-8", errors="strict") as f:
    for locus in json.load(f):
        sys.stdout.buffer.write((locus["ReferenceRegion"] + " " + locus["LocusId"] + "\n").encode())
PY
  file_is loci.txt 'chr1:1002-1008 chr1_1002_1008_AC\ncaf\xc3\xa9:1002-1008 caf\xc3\xa9_1002_1008_AC\ndna\xf0\x9f\xa7\xac:1002-1008 dna\xf0\x9f\xa7\xac_1002_1008_AC\ntop\xf4\x8f\xbf\xbf:1002-1008 top\xf4\x8f\xbf\xbf_1002_1008_AC\nq"b\\s:1002-1008 q"b\\s_1002_1008_AC\n'
  rm -f loci.txt python.txt
  files in.fa e_tnd.eh.json
}

# A record ID in a message: control bytes, the bytes of a C1 control and
# bytes that are no part of UTF-8 as \xHH, so that no ID drives the
# terminal (the issue's title-setting escape, the 8-bit CSI); printable
# text, UTF-8 and a backslash as they are.
row_record_ids_escaped_in_messages() {
  printf '>\033]0;pwned\007\nacacacac\n>\033]0;pwned\007\nacac\n' > in.fa
  run -seq in.fa -repsiz 2 -minrep 3 -names -ucsc u
  status 4
  err_has '\nERROR - Record 1 of dna input file in.fa has the ID \\x1B]0;pwned\\x07, which holds a control byte '
  printf '>t\302\23331m\2330m\351\nacacacac\n>t\302\23331m\2330m\351\nacac\n' > in.fa
  run -seq in.fa -repsiz 2 -minrep 3 -trgt t
  status 4
  err_has '\nERROR - Record 2 of dna input file in.fa has the ID t\\xC2\\x9B31m\\x9B0m\\xE9 of an earlier record '
  local raw
  for raw in $'\033' $'\007' $'\x9b' $'\xe9'; do
    ! LC_ALL=C grep -qF "$raw" err.txt || bad "a raw byte of an ID on standard error"
  done
  printf '>caf\303\251\\x41\nacacacac\n>caf\303\251\\x41\nacac\n' > in.fa
  run -seq in.fa -repsiz 2 -minrep 3 -gff g
  status 4
  err_has '\nERROR - Record 2 of dna input file in.fa has the ID caf\303\251\\x41 of an earlier record '
  rm -f u_tnd.bed t_tnd.trgt.bed g_tnd.gff3
  files in.fa
}

# A record ID that holds a control byte, with any output that names records
# by their IDs, ends the run at that record with status 4: every file holds
# what a run on the records before it makes. A tab, vertical tab, form feed
# or carriage return ends the ID instead; without such an output IDs are
# not looked at. Small records are made a batch at a time: one among 5,000,
# at 1 and 4 threads and with the streams joined.
row_control_byte_in_id_refused() {
  printf '>r1 x\nacacacacgtgtgtgt\n' > head.fa
  local byte hex opts f
  for byte in 000:00 001:01 010:08 016:0E 033:1B 037:1F 177:7F; do
    hex="${byte#*:}"
    { cat head.fa; printf ">a\\${byte%:*}b z\nacacacac\n>r3\nacacac\n"; } > bad.fa
    for opts in "-names -ucsc u" "-gff g" "-trgt t" "-hipstr h" "-gangstr n" "-eh e" "-names -sql s -chrom 7"; do
      cp head.fa in.fa
      # shellcheck disable=SC2086
      run -seq in.fa -repsiz 2 -minrep 3 $opts
      status 0
      mkdir want
      mv out.txt ./*_tnd.* want/
      cp bad.fa in.fa
      # shellcheck disable=SC2086
      run -seq in.fa -repsiz 2 -minrep 3 $opts
      status 4
      err_has "\\nERROR - Record 2 of dna input file in.fa has the ID a\\\\x${hex}b, which holds a control byte "
      for f in want/*; do
        cmp -s <(sed -E "s/$DATE_RE/<DATE>/" "$f") <(sed -E "s/$DATE_RE/<DATE>/" "${f#want/}") ||
          bad "[$hex $opts] ${f#want/} is not what the records before it make"
      done
      rm -rf want ./*_tnd.*
    done
    run -seq in.fa -repsiz 2 -minrep 3 -ucsc u -chrom 7 -gff g -stats s -threads 4
    status 4
    rm -f ./*_tnd.*
    run -seq in.fa -repsiz 2 -minrep 3 -ucsc u -chrom 7 -morv m -stats s
    status 0
    rm -f ./*_tnd.*
  done
  for byte in '\t' '\v' '\f' '\r'; do
    printf ">r1\nacacacac\n>a${byte}b\nacacacac\n" > in.fa
    run -seq in.fa -repsiz 2 -minrep 3 -names -ucsc u
    status 0
    file_is u_tnd.bed 'r1\t0\t8\tr1_1_ca_4\t1000\t+\na\t0\t8\ta_1_ca_4\t1000\t+\n'
  done
  awk 'BEGIN { for (i = 1; i <= 5000; i++) printf(">r%d%s\nacacacacgt\n", i, i == 4000 ? "\033" : "") }' > many.fa
  head -n 7998 many.fa > before.fa
  local threads
  for threads in 1 4; do
    run -seq before.fa -repsiz 1,2 -minrep 3 -names -ucsc u -trgt t -threads "$threads"
    status 0
    mkdir want
    mv out.txt ./*_tnd.* want/
    run -seq many.fa -repsiz 1,2 -minrep 3 -names -ucsc u -trgt t -threads "$threads"
    status 4
    err_has '\nERROR - Record 4000 of dna input file many.fa has the ID r4000\\x1B, which holds a control byte '
    for f in want/*; do
      cmp -s "$f" "${f#want/}" || bad "[$threads threads] ${f#want/} is not what the records before it make"
    done
    SETUP='exec 2>&1'
    run -seq many.fa -repsiz 1,2 -minrep 3 -names -ucsc u -trgt t -threads "$threads"
    SETUP=''
    status 4
    grep -qxF 'ERROR - Record 4000 of dna input file many.fa has the ID r4000\x1B, which holds a control byte ' out.txt ||
      bad "[$threads threads] with the streams joined, no message for record 4000"
    cmp -s want/u_tnd.bed u_tnd.bed || bad "[$threads threads] with the streams joined, the BED file differs"
    rm -rf want
  done
  rm -f ./*_tnd.* out.txt
  files head.fa bad.fa in.fa many.fa before.fa
}

# The first mistakes of a new user: an option mistyped or of another tool
# is an error, reported with the others, and no file is opened or made.
row_unknown_arguments_open_nothing() {
  printf '>r\nacacacac\n' > in.fa
  run -seq in.fa -repsiz 2 -minrep 3 -ucsc u -uchrom 7 --gff x -bed y -o f -stat s -min-len 20 -h
  status 20
  err_is "$ECHO_BASIC"'-ucsc value = u\n-uchrom value = 7\nFATAL ERROR: Unknown argument --gff (see --help)\nFATAL ERROR: Unknown argument x\nFATAL ERROR: Unknown argument -bed (see --help)\nFATAL ERROR: Unknown argument y\nFATAL ERROR: Unknown argument -o (see --help)\nFATAL ERROR: Unknown argument f\nFATAL ERROR: Unknown argument -stat (see --help)\nFATAL ERROR: Unknown argument s\nFATAL ERROR: Unknown argument -min-len (see --help)\nFATAL ERROR: Unknown argument 20\nFATAL ERROR: Unknown argument -h (see --help)\n FATAL Errors, exiting program\n'
  out_is ''
  run -seq in.fa -repsiz 1,6 -copies 10 6 5 -gff g
  status 20
  err_has 'FATAL ERROR: Unknown argument 6\nFATAL ERROR: Unknown argument 5'
  run -seq in.fa -repsiz 6,1 -minrep 3 -gff g
  status 20
  err_has 'FATAL ERROR: Bad argument for -repsiz switch: 6,1 ends below its start'
  run -seq in.fa -repsiz 1-6 -minrep 3 -gff g
  status 20
  err_has 'FATAL ERROR: Bad argument for -repsiz switch: 1-6 has text after its number'
  files in.fa
}

# Base names of the newer outputs that could name no file of their own are
# refused before anything is opened: `-` does not make "-_tnd.gff3", nor a
# base in /dev (by its name or through a link) files among the devices.
row_base_names_that_cannot_work() {
  printf '>r\nacacacac\n' > in.fa
  ln -s /dev devices
  local row base why
  for row in '-| is not a base name (these files cannot go to standard output)' \
             '|the base name is empty' 'out/| names a directory, not a base name' \
             '.| names a directory, not a base name' \
             '/dev/tandoscan_fault| is in /dev, where no output file may go' \
             'devices/tandoscan_fault| is in /dev, where no output file may go' \
             '/proc/self/tandoscan_fault| is in /proc, where no output file may go'; do
    base="${row%%|*}" why="${row#*|}"
    run -seq in.fa -repsiz 2 -minrep 3 -gff "$base" -stats "$base" -sql s -chrom 7
    status 20
    err_is "$ECHO_BASIC-gff value = $base\nFATAL ERROR: Bad argument for -gff switch: $base$why\n-stats value = $base\nFATAL ERROR: Bad argument for -stats switch: $base$why\n-sql value = s\n-chrom value = 7\n FATAL Errors, exiting program\n"
    out_is ''
  done
  if ls -a /dev | grep -q tandoscan_fault; then
    bad "a file was made in /dev"
    rm -f /dev/*tandoscan_fault* /dev/.*tandoscan_fault*
  fi
  files in.fa devices
}

# -quiet: no progress lines, the same report and files; the messages, the
# catalogs' counts of what they left out and the not-FASTA lines stay,
# also with standard error on standard output's file.
row_quiet_keeps_messages_alone() {
  printf '>r\nacacacac\n>s\nggggggtttt\n' > in.fa
  run -seq in.fa -repsiz 1,2 -minrep 3 -sql s -chrom 7 -ucsc u -morv m -gff g -hipstr h -stats x
  status 0
  mkdir loud
  mv ./*_tnd.* out.txt loud/
  run -quiet -seq in.fa -repsiz 1,2 -minrep 3 -sql s -chrom 7 -ucsc u -morv m -gff g -hipstr h -stats x
  status 0
  err_is ' HipSTR catalog: 0 repeats left out (period above 9, or a single base)\n'
  local f
  for f in loud/*; do
    same_but_command_line "$f" "$(basename "$f")" || [ "$f" = loud/out.txt ] || bad "$f differs with -quiet"
  done
  diff <(sed -E "s/$DATE_RE/<DATE>/" loud/out.txt) <(sed -E "s/$DATE_RE/<DATE>/" out.txt) >/dev/null ||
    bad "the report differs with -quiet"
  "$BIN" -quiet -seq in.fa -repsiz 1,2 -minrep 3 > joined.txt 2>&1
  "$BIN" -seq in.fa -repsiz 1,2 -minrep 3 2>/dev/null | cmp -s - joined.txt ||
    bad "2>&1 with -quiet is not the report alone"
  rm -rf loud joined.txt ./*_tnd.*
  run -seq in.fa -repsiz 1,2 -minrep 3 -quiet -ucsc nodir/u -uchrom 7
  status 3
  err_is '\nERROR - Cannot open UCSC Database input file nodir/u_tnd.bed \n'
  printf 'acgt\n' > bad.fa
  run -seq bad.fa -quiet -repsiz 1 -minrep 3
  status 88
  err_is ' base read =a.\n FATAL ERROR: Sequence file NOT in FASTA format\n'
  printf '>r\nacacacac\n>r\nacacacac\n' > twice.fa
  run -seq twice.fa -quiet -repsiz 2 -minrep 3 -names
  status 4
  err_is '\nERROR - Record 2 of dna input file twice.fa has the ID r of an earlier record \n'
  run -seq in.fa -repsiz 2 -quiet -minrep 0 -x
  status 20
  err_is 'FATAL ERROR: Bad argument for -minrep switch: 0 is below 1\nFATAL ERROR: Unknown argument -x (see --help)\n FATAL Errors, exiting program\n'
  files in.fa bad.fa twice.fa
}

# A long record ID is held once, and a header line no further than what
# the run needs of it: a record of 4 kbp whose ID is 1 MiB, named by it in
# the BED file (2 MiB of ID on each line, written to /dev/null), and one
# whose header is a line of 64 MiB that no file names it by. Both end well
# under a limit of the address space that a copy of the ID for each part
# or each pass, or of the header for each stage it goes through, exceeds.
row_long_ids_in_bounded_memory() {
  sanitized && skip "a sanitizer cannot run under a limit of the address space"
  { printf '>'; head -c 1048576 /dev/zero | tr '\0' i; printf ' and more\n'
    random_record 4000 5 | tail -n +2; } > id.fa
  { printf '>'; head -c 67108864 /dev/zero | tr '\0' h; printf '\n'
    random_record 4000 5 | tail -n +2; } > head.fa
  random_record 4000 5 > ref.fa
  "$BIN" -seq ref.fa -repsiz 1,6 -minrep 3 2>/dev/null | sed 's/^>r /R /' > ref.txt
  ln -s /dev/null u_tnd.bed
  local name
  name="$(head -c 30 /dev/zero | tr '\0' i)"
  SETUP='ulimit -v 150000'
  run -seq id.fa -repsiz 1,6 -minrep 3 -names -ucsc u -threads 2
  status 0
  err_has "$END_OK"
  cmp -s <(sed "s/^>$name /R /" out.txt) ref.txt || bad "the report of the long ID differs"
  name="$(head -c 30 /dev/zero | tr '\0' h)"
  run -seq head.fa -repsiz 1,6 -minrep 3 -threads 2
  status 0
  err_has "$END_OK"
  cmp -s <(sed "s/^>$name /R /" out.txt) ref.txt || bad "the report of the long header differs"
  rm -f id.fa head.fa ref.fa ref.txt
  files u_tnd.bed
}

# More threads asked for than the process may run on are capped at its
# cores, quietly: the output is that of one thread (the echo line as
# typed), also under a limit of the address space of 10 GiB, which a
# reservation for each thread asked for would exceed.
row_threads_beyond_the_cores() {
  many_repeats in.fa
  run -seq in.fa -repsiz 1,4 -minrep 2 "${ALL_OUT[@]}" -threads 1
  status 0
  mkdir ref
  sed -E "s/$DATE_RE/<DATE>/" out.txt > ref/out.txt
  sed -E "s/$DATE_RE/<DATE>/; s/^-threads value = 1$/-threads value = T/" err.txt > ref/err.txt
  local f threads
  for f in s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed; do mv "$f" ref/; done
  for threads in 2147483647 100000; do
    if [ "$threads" = 100000 ] && ! sanitized; then SETUP='ulimit -v 10485760'; fi
    run -seq in.fa -repsiz 1,4 -minrep 2 "${ALL_OUT[@]}" -threads "$threads"
    SETUP=""
    status 0
    cmp -s <(sed -E "s/$DATE_RE/<DATE>/" out.txt) ref/out.txt || bad "[$threads] stdout differs"
    cmp -s <(sed -E "s/$DATE_RE/<DATE>/; s/^-threads value = $threads$/-threads value = T/" err.txt) \
      ref/err.txt || bad "[$threads] stderr differs"
    for f in s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed; do
      cmp -s "$f" "ref/$f" || bad "[$threads] $f differs"
    done
  done
  rm -rf ref
  files in.fa s_tnd.idx s_tnd.tfa m_tnd.feature u_tnd.bed
}

# Records of 10 random bases, a million of them, named by their IDs in
# the GFF3 file and every catalog: the run holds little for each beyond
# its ID, kept to tell the records apart (under a limit of the address
# space of 120 MB, where a job, parts and a string in a set for each
# record would not fit), and gives the same bytes at 1 and 4 threads.
# Then the streams joined (2>&1) on the first 50,000, against two opens
# of one file, which write record by record.
row_tiny_records_with_sorted_outputs() {
  local perm sorted=(-gff g -trgt g -hipstr g -gangstr g -eh g -stats g) threads f
  perm="$(printf 'acgt%.0s' $(seq 64))"
  head -c 10000000 /dev/urandom | tr '\000-\377' "$perm" | fold -w 10 |
    awk '{ printf(">t%d\n%s\n", NR, $0) }' > in.fa
  sanitized || SETUP='ulimit -v 120000'
  mkdir one
  for threads in 1 4; do
    run -seq in.fa -repsiz 1,6 -minrep 5 -names "${sorted[@]}" -threads "$threads"
    status 0
    # (40 MB of progress lines: their last one alone.)
    [ "$(tail -n 1 err.txt)" = ' End of nucleotides. Exiting!' ] || bad "[$threads threads] no end line"
    grep -v '^-threads value = ' err.txt > err.masked
    if [ "$threads" = 1 ]; then
      mv out.txt err.masked g_tnd.* one/
      continue
    fi
    for f in out.txt err.masked g_tnd.*; do
      same_but_command_line "$f" "one/$f" || bad "$f differs between 1 and 4 threads"
    done
  done
  [ "$(grep -c '^##sequence-region ' one/g_tnd.gff3)" -gt 10000 ] || bad "too few records in the GFF3 file"
  SETUP=''
  head -n 100000 in.fa > head.fa
  merged_streams_case -seq head.fa -repsiz 1,6 -minrep 3 -names "${sorted[@]}"
  rm -rf one in.fa head.fa out.txt err.masked g_tnd.* want.txt file.txt pipe.txt
  files
}

declare -F "row_$ROW" >/dev/null || { echo "no row $ROW" >&2; exit 1; }
"row_$ROW" || true
[ "$FAILED" = 0 ] || { echo "row $ROW failed; stderr was:" >&2; head -c 3000 err.txt >&2 2>/dev/null; exit 1; }
echo "row $ROW passed"
