#!/bin/sh
# A Slurm job's state for snakemake (--cluster-status): running, success or
# failed, from scontrol, which knows a job until MinJobAge after its end
# (300 s by default), else from sacct where Slurm keeps accounts.
#   status.sh JOBID       (sbatch --parsable's line: ID or ID;CLUSTER)
id=${1%%;*}
said=$(scontrol show job -o "$id" 2>&1)
state=$(printf '%s\n' "$said" | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p')
if [ -z "$state" ] && command -v sacct >/dev/null 2>&1; then
    state=$(sacct -X -n -P -j "$id" -o State 2>/dev/null | sed -n '1s/ .*//p')
fi
case $state in
    COMPLETED) echo success ;;
    PENDING|CONFIGURING|RUNNING|COMPLETING|SUSPENDED|STOPPED|REQUEUED|REQUEUE_HOLD|REQUEUE_FED|RESIZING|SIGNALING|STAGE_OUT)
        echo running ;;
    "") case $said in
            *"Invalid job id"*)
                echo "status.sh: Slurm knows no job $id any more" >&2; echo failed ;;
            *)  # The controller was not reached: ask again later.
                echo running ;;
        esac ;;
    *) echo failed ;;  # BOOT_FAIL, CANCELLED, DEADLINE, FAILED, NODE_FAIL, OUT_OF_MEMORY, TIMEOUT, ...
esac
