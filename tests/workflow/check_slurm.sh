#!/usr/bin/env bash
# The many-genomes workflow through a real Slurm cluster: a private
# single-node cluster (Debian's munged, slurmctld and slurmd, listening on
# free loopback ports, with their own config, key, sockets, state and logs
# in a temporary directory) runs the workflow through the shipped Snakemake
# 7 profile on three small genomes (one gzip, one whose path holds a space)
# and one that is not FASTA, with --keep-going. The failing genome leaves
# no file and the others finish; once it is out of the sheet, every output
# equals that of a local run; the scans, and only they, ran as Slurm jobs,
# each given the threads and memory the workflow works out for its genome.
# Skipped (status 77) where it cannot run: not root, or a program missing.
# The daemons are stopped by their process IDs at the end, whatever the
# end; each is also bounded in time by itself.
#   check_slurm.sh TANDOSCAN_BINARY WORKDIR
set -euo pipefail
export LC_ALL=C PATH=$PATH:/usr/sbin:/sbin
bin=$1; work=$2
here=$(cd "$(dirname "$0")" && pwd)
snakefile=$here/../../workflow/Snakefile
profile=$here/../../workflow/profiles/slurm
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || skip "a private Slurm cluster needs root (slurmd starts jobs as their users)"
for t in snakemake bgzip tabix munged slurmctld slurmd sbatch squeue scontrol scancel python3 timeout; do
    command -v "$t" >/dev/null 2>&1 ||
        skip "$t is not installed (Debian: slurmctld slurmd munge snakemake tabix; .ci/run installs them)"
done
limit=300      # seconds that any daemon may live, whatever becomes of this script

rm -rf "$work"; mkdir -p "$work"; cd "$work"
export XDG_CACHE_HOME=$work/cache HOME=$work
# Snakemake 7 asks for the state of cluster jobs every 10 seconds, or every
# second when CI is true.
export CI=true
# Unix sockets need a short path: the cluster's files go to /tmp.
rt=$(mktemp -d /tmp/tandoscan-slurm.XXXXXX)
chmod 755 "$rt"    # munged wants every directory above its socket searchable
mkdir "$rt/state" "$rt/spool" "$rt/log"
export SLURM_CONF=$rt/slurm.conf

daemons=()     # name:pid of each daemon started, in order
current=       # the pid of the command that bounded runs, while it runs
# SIGTERM to a process, then SIGKILL to it and its children if it is still
# there after $2 tenths of a second.
stop() {
    local pid=$1 tenths=$2 child
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq "$tenths"); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
        echo "process $pid ($(ps -o args= -p "$pid" | cut -c1-60)) did not stop at SIGTERM: killed" >&2
        for child in $(ps -o pid= --ppid "$pid" 2>/dev/null); do kill -KILL "$child" 2>/dev/null || true; done
        kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
}
exec 8>&1 9>&2  # this script's own outputs, for the end (a trap runs with those of
                # the command it interrupts)
cleanup() {
    local status=$? entry i
    trap - EXIT INT TERM HUP
    exec 1>&8 2>&9
    # A snakemake still running (the test was stopped) is told to stop,
    # and stops once its jobs are cancelled.
    [ -z "$current" ] || kill -TERM "$current" 2>/dev/null || true
    if [ ${#daemons[@]} -ge 2 ]; then
        # Jobs still queued or running (a test that failed) are cancelled
        # first, so that none runs on after its node is gone.
        timeout 10 squeue -h -o %A 2>/dev/null | xargs -r timeout 10 scancel 2>/dev/null || true
        for i in $(seq 100); do
            [ -z "$(timeout 5 squeue -h -o %A 2>/dev/null)" ] && break
            sleep 0.2
        done
    fi
    [ -z "$current" ] || stop "$current" 150
    for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do
        entry=${daemons[i]}
        stop "${entry#*:}" 100
    done
    if [ "$status" != 0 ] && [ "$status" != 77 ]; then
        for f in "$rt"/log/*; do [ -f "$f" ] && { echo "== $f"; tail -n 15 "$f"; } >&2; done
    fi
    rm -rf "$rt"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# A daemon in the foreground under a time limit of its own; its process ID
# (of timeout, which hands SIGTERM on to it) is kept for the end.
start() {
    local name=$1; shift
    timeout -k 5 "$limit" "$@" > "$rt/log/$name.out" 2>&1 8>&- 9>&- &
    daemons+=("$name:$!")
}
# A command under a time limit, in the background so that a signal to this
# script is handled at once (bash waits for a command in the foreground).
bounded() {
    local seconds=$1 status=0; shift
    timeout -k 20 "$seconds" "$@" 8>&- 9>&- &
    current=$!
    wait "$current" || status=$?
    current=
    return "$status"
}
# Waits up to $1 tenths of a second for the command after it to succeed.
await() {
    local tenths=$1; shift
    for _ in $(seq "$tenths"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    return 1
}

# Two free loopback ports, for slurmctld and slurmd.
read -r ctld_port slurmd_port < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s:
    x.bind(("127.0.0.1", 0))
print(*(x.getsockname()[1] for x in s))')
cpus=$(nproc)
mem=$(awk '/^MemTotal:/ { print int($2 / 1024 / 2) }' /proc/meminfo)
cat > "$SLURM_CONF" <<EOF
ClusterName=tandoscan-test
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$rt/munge.socket
StateSaveLocation=$rt/state
SlurmdSpoolDir=$rt/spool
SlurmctldPidFile=$rt/slurmctld.pid
SlurmdPidFile=$rt/slurmd.pid
SlurmctldLogFile=$rt/log/slurmctld.log
SlurmdLogFile=$rt/log/slurmd.log
PlugStackConfig=$rt/plugstack.conf
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
MpiDefault=none
SwitchType=switch/none
ReturnToService=2
KillWait=2
MinJobAge=3600
NodeName=node1 NodeHostname=localhost NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$mem State=UNKNOWN
PartitionName=test Nodes=node1 Default=YES MaxTime=INFINITE State=UP
EOF
: > "$rt/plugstack.conf"
head -c 1024 /dev/urandom > "$rt/munge.key"
chmod 600 "$rt/munge.key"

start munged munged -F --socket="$rt/munge.socket" --key-file="$rt/munge.key" \
    --pid-file="$rt/munged.pid" --log-file="$rt/log/munged.log" --seed-file="$rt/munged.seed" \
    --origin=127.0.0.1
await 100 test -S "$rt/munge.socket" || fail "munged did not start"
start slurmctld slurmctld -D -f "$SLURM_CONF"
start slurmd slurmd -D -N node1 -f "$SLURM_CONF"
node_idle() { [ "$(timeout 5 sinfo -h -n node1 -o %T)" = idle ]; }
await 300 node_idle || fail "the Slurm node did not come up: $(sinfo -h -o '%T %E' 2>&1)"

# Three genomes of a few records, cut from the generated test genome (one
# in a folder whose name holds a space, one gzip), and one that is not FASTA.
awk -f "$here/../consumers/make_fasta.awk" > all.fa
mkdir "my genomes"
awk '/^>/ { n++ } n >= 1 && n <= 2' all.fa > "my genomes/alpha.fa"
awk '/^>/ { n++ } n >= 3 && n <= 5' all.fa > beta.fa
awk '/^>/ { n++ } n >= 6' all.fa | gzip -c > gamma.fa.gz
printf 'not fasta\n' > bad.fa
printf 'genome\tfasta\nalpha\tmy genomes/alpha.fa\nbeta\tbeta.fa\ngamma\tgamma.fa.gz\n' > samples.tsv
{ cat samples.tsv; printf 'bad\tbad.fa\n'; } > with_bad.tsv
threads=2; [ "$cpus" -ge 2 ] || threads=1
settings=(tandoscan="$bin" threads=$threads mbp_per_thread=0.05 mem_mb=100 mem_mb_per_thread=50
          runtime=10 bed_catalog=hipstr 'catalogs=[eh]')

bounded 60 snakemake -s "$snakefile" --cores 2 --quiet --config samples=samples.tsv outdir=local "${settings[@]}" \
    > local.log 2>&1 || { tail -n 30 local.log >&2; fail "the local run failed"; }

# Through Slurm, with the genome that fails: the others finish, it leaves
# nothing but its log, and there is no table.
status=0
bounded 120 snakemake -s "$snakefile" --profile "$profile" --keep-going --latency-wait 5 \
    --config samples=with_bad.tsv outdir="cluster out" "${settings[@]}" > cluster.log 2>&1 || status=$?
[ "$status" = 1 ] || { tail -n 30 cluster.log >&2; fail "snakemake --keep-going through Slurm: status $status, want 1"; }
left=$(find "cluster out/bad" -type f ! -name bad.log 2>/dev/null)
[ -z "$left" ] || fail "the failed genome left $left"
[ ! -e "cluster out/summary.tsv" ] || fail "a table was made without the failed genome"
for g in alpha beta gamma; do
    [ -s "cluster out/$g/${g}_tnd.gff3.gz.tbi" ] || fail "$g did not finish beside the failed genome"
done
# Without it, only the table is left to make, where snakemake runs.
bounded 60 snakemake -s "$snakefile" --profile "$profile" --latency-wait 5 \
    --config samples=samples.tsv outdir="cluster out" "${settings[@]}" > cluster2.log 2>&1 ||
    { tail -n 30 cluster2.log >&2; fail "the second run through Slurm failed"; }

# Every file the same as the local run's, the logs aside (they echo the
# paths), and the summaries but for their line naming the command line.
(cd local && find . -type f ! -name '*.log' | sort) > local.files
(cd "cluster out" && find . -type f ! -name '*.log' ! -path './bad/*' | sort) > cluster.files
[ "$(wc -l < local.files)" -ge 16 ] || fail "the local run made only $(wc -l < local.files) files"
cmp -s local.files cluster.files || { diff local.files cluster.files >&2; fail "the runs made other files"; }
while read -r f; do
    case $f in
        *.stats.tsv) cmp -s <(grep -v '^# tandoscan ' "local/$f") <(grep -v '^# tandoscan ' "cluster out/$f") ;;
        *) cmp -s "local/$f" "cluster out/$f" ;;
    esac || fail "$f differs between the local run and the run through Slurm"
done < local.files

# The Slurm jobs: a scan of each genome, and nothing else (bgzip, tabix and
# the table are local rules). Each has the threads tandoscan ran with and
# the memory the workflow works out from the genome's size: a thread per
# 0.05 Mbp (alpha, 213 kB, and gamma, 17 kB of gzip counted 4 times, get
# two; beta and bad, one), 100 MiB, 50 a thread and twice the bases (under
# a MiB: one); its time limit, the runtime.
timeout 10 scontrol show job -o > jobs.txt || fail "scontrol show job"
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p"; }
[ "$(wc -l < jobs.txt)" = 4 ] || { cat jobs.txt >&2; fail "$(wc -l < jobs.txt) Slurm jobs, want 4 scans"; }
while read -r g want_threads want_mem; do
    job=$(grep " JobName=tandoscan-scan-$g " jobs.txt) || fail "no Slurm job scanned $g"
    id=$(field JobId <<< " $job"); state=$(field JobState <<< "$job")
    want_state=COMPLETED; [ "$g" = bad ] && want_state=FAILED
    [ "$state" = $want_state ] || fail "$g: Slurm job $id is $state, want $want_state"
    [ "$(field WorkDir <<< "$job")" = "$PWD" ] || fail "$g: Slurm job $id ran elsewhere"
    [ "$(field NumCPUs <<< "$job")" = "$want_threads" ] ||
        fail "$g: Slurm job $id has $(field NumCPUs <<< "$job") CPUs, want $want_threads"
    [ "$(field MinMemoryNode <<< "$job")" = "${want_mem}M" ] ||
        fail "$g: Slurm job $id has $(field MinMemoryNode <<< "$job") of memory, want ${want_mem}M"
    [ "$(field TimeLimit <<< "$job")" = 00:10:00 ] ||
        fail "$g: Slurm job $id has a time limit of $(field TimeLimit <<< "$job"), want the runtime of 10 minutes"
    log="logs/slurm/scan-$g-$id.log"
    grep -q "^rule scan:" "$log" || fail "$g: no log of Slurm job $id ($log)"
    [ "$g" = bad ] && continue
    grep -q "^-threads value = $want_threads\$" "cluster out/$g/$g.log" ||
        fail "$g: tandoscan did not run with the $want_threads threads of its Slurm job"
done <<EOF
alpha $threads $((100 + 50 * threads + 1))
beta 1 151
gamma $threads $((100 + 50 * threads + 1))
bad 1 151
EOF
echo "workflow through Slurm: 4 scans as Slurm jobs (one failing under --keep-going), $(wc -l < local.files) files as in a local run"
