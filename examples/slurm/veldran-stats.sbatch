#!/bin/bash
#SBATCH --job-name=veldran-stats
#SBATCH --time=02:00:00
#SBATCH --cpus-per-task=1
##SBATCH --partition=compute
##SBATCH --account=my-project
##SBATCH --mem-per-cpu=1G
#
# One veldran-stats job on a Slurm cluster, in two roles:
#
#   shard  an array task: runs its share of the sweep, task I of N doing
#          --shard I/N, and writes RESULTS/part-I.json
#   merge  after every task succeeded: adds the N parts up into the same
#          outputs that one whole run would have written
#
# Submit it with submit.sh beside it, which fills in the arguments below;
# by hand it is
#   sbatch --array=1-N veldran-stats.sbatch shard PROGRAM RESULTS RUN_ARGS...
#   sbatch --dependency=afterok:ARRAY_JOB veldran-stats.sbatch merge PROGRAM RESULTS N MERGE_ARGS...
# PROGRAM is the veldran-stats executable and RESULTS the folder of the
# parts, both as absolute paths on a file system every node sees.
#
# What to edit for your cluster, in the #SBATCH lines above (a "##SBATCH"
# line is switched off; remove one "#" to switch it on):
#   --partition, --account  where your site wants the job (sinfo lists the
#                           partitions)
#   --time                  the limit of one shard: a shard does about 1/N
#                           of the whole sweep, so more shards, less time
#   --cpus-per-task         the cores of one shard; veldran-stats gets
#                           --threads with this number unless RUN_ARGS
#                           already has --threads
#   --mem-per-cpu           if your site has no sensible default
# Options given to sbatch on the command line win over these lines; submit.sh
# gives the merge job --cpus-per-task=1 that way. SBATCH_PARTITION,
# SBATCH_ACCOUNT and SBATCH_TIMELIMIT in the environment work as well.
# The number of shards and the sweep are chosen in submit.sh.
set -euo pipefail

shard() {
  local program="$1" results="$2"
  shift 2
  local task="${SLURM_ARRAY_TASK_ID:?a shard runs as an array task: sbatch --array=1-N}"
  local count="${SLURM_ARRAY_TASK_COUNT:?}"
  # The shard number is the task id, so the array must be exactly 1-N.
  if [[ "${SLURM_ARRAY_TASK_MIN:-}" != 1 || "${SLURM_ARRAY_TASK_MAX:-}" != "$count" ]]; then
    echo "veldran-stats.sbatch: the array must be 1-N (got ${SLURM_ARRAY_TASK_MIN:-?}-${SLURM_ARRAY_TASK_MAX:-?} with $count tasks)" >&2
    exit 1
  fi
  local -a threads=(--threads "${SLURM_CPUS_PER_TASK:-1}")
  local argument
  for argument in "$@"; do
    [[ "$argument" == --threads* ]] && threads=()
  done
  # Written under another name and renamed when complete, so a part that
  # exists is never half a part, even when the task is requeued.
  local part="$results/part-$task.json" unfinished="$results/part-$task.unfinished"
  local -a command=("$program" "$@" "${threads[@]}" --shard "$task/$count" --json "$unfinished")
  echo "shard $task of $count on $(uname -n):$(printf ' %q' "${command[@]}")"
  "${command[@]}"
  mv -f -- "$unfinished" "$part"
}

merge() {
  local program="$1" results="$2" count="$3"
  shift 3
  local -a parts=()
  local task
  for ((task = 1; task <= count; task++)); do
    parts+=("$results/part-$task.json")
  done
  local -a command=("$program" merge "${parts[@]}" "$@")
  echo "merge of $count parts on $(uname -n):$(printf ' %q' "${command[@]}")"
  "${command[@]}"
}

case "${1:-}" in
shard | merge)
  role="$1"
  shift
  "$role" "$@"
  ;;
*)
  echo "usage: veldran-stats.sbatch shard PROGRAM RESULTS RUN_ARGS... | merge PROGRAM RESULTS N MERGE_ARGS..." >&2
  exit 2
  ;;
esac
