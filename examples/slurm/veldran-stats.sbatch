#!/bin/bash
#SBATCH --job-name=veldran-stats
#SBATCH --time=02:00:00
#SBATCH --signal=B:TERM@300
#SBATCH --requeue
#SBATCH --open-mode=append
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
#   sbatch --array=1-N veldran-stats.sbatch shard PROGRAM RESULTS SECONDS RUN_ARGS...
#   sbatch --dependency=afterok:ARRAY_JOB veldran-stats.sbatch merge PROGRAM RESULTS N MERGE_ARGS...
# PROGRAM is the veldran-stats executable and RESULTS the folder of the
# parts, both as absolute paths on a file system every node sees; SECONDS
# is how often a shard keeps its count in its checkpoint.
#
# A shard that runs out of time goes on where it stopped. Slurm sends
# SIGTERM 300 seconds before the time limit (--signal); "B:" sends it to
# this batch shell alone, which would act on it only once veldran-stats had
# ended, so the shell passes it on at once. veldran-stats stops at its next
# block, keeps its count in RESULTS/part-I.checkpoint and ends with 143;
# the task then puts itself back into the queue (--requeue), starts again
# later with a time limit of its own and resumes from the checkpoint
# (--resume), counting only the blocks it lacks. A node that dies, or a
# kill that no program can catch, loses no more than the count since the
# last checkpoint, every SECONDS; requeue such a task by hand (scontrol
# requeue JOB_TASK), or resubmit the shard. Each run of a task appends to its log
# (--open-mode=append). The merge waits for every task, requeued or not.
#
# What to edit for your cluster, in the #SBATCH lines above (a "##SBATCH"
# line is switched off; remove one "#" to switch it on):
#   --partition, --account  where your site wants the job (sinfo lists the
#                           partitions)
#   --time                  the limit of one run of a shard: a shard does
#                           about 1/N of the whole sweep, so more shards,
#                           less time; one that needs more goes on in a
#                           run after it
#   --signal                how long before the limit the shard is stopped:
#                           enough to finish its blocks in hand and write
#                           its checkpoint
#   --cpus-per-task         the cores of one shard; veldran-stats gets
#                           --threads with this number unless RUN_ARGS
#                           already has --threads
#   --mem-per-cpu           if your site has no sensible default
# Options given to sbatch on the command line win over these lines; submit.sh
# gives the merge job --cpus-per-task=1 that way. SBATCH_PARTITION,
# SBATCH_ACCOUNT and SBATCH_TIMELIMIT in the environment work as well.
# The number of shards and the sweep are chosen in submit.sh.
set -euo pipefail

# Runs the command with the stop signals this shell gets passed on to it at
# once (a plain "cmd" would have the shell wait for its end first), and
# gives its exit status.
run_passing_signals() {
  "$@" &
  local child=$!
  trap 'kill -TERM "$child" 2>/dev/null' TERM
  trap 'kill -INT "$child" 2>/dev/null' INT
  # A signal ends the wait; the command may still be ending.
  while kill -0 "$child" 2>/dev/null; do
    wait "$child" || true
  done
  trap - TERM INT
  local status=0
  wait "$child" || status=$?
  return "$status"
}

shard() {
  local program="$1" results="$2" checkpoint_seconds="$3"
  shift 3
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
  local checkpoint="$results/part-$task.checkpoint"
  if [[ -f "$part" ]]; then
    echo "shard $task of $count: $part is complete already"
    return 0
  fi
  local -a resume=()
  if [[ -f "$checkpoint" ]]; then
    resume=(--resume "$checkpoint")
  fi
  local -a command=("$program" "$@" "${threads[@]}" --shard "$task/$count"
    --checkpoint "$checkpoint_seconds" --checkpoint-file "$checkpoint" "${resume[@]}"
    --json "$unfinished")
  echo "shard $task of $count on $(uname -n):$(printf ' %q' "${command[@]}")"
  local status=0
  run_passing_signals "${command[@]}" || status=$?
  case "$status" in
  0)
    mv -f -- "$unfinished" "$part"
    ;;
  129 | 130 | 138 | 143)
    # Stopped by a signal (the time limit's): the count so far is in the
    # checkpoint, and the task goes on from it in a run of its own.
    echo "shard $task of $count stopped (exit $status): requeued, to resume from $checkpoint"
    scontrol requeue "${SLURM_ARRAY_JOB_ID}_${task}"
    exit "$status"
    ;;
  *)
    exit "$status"
    ;;
  esac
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
  echo "usage: veldran-stats.sbatch shard PROGRAM RESULTS SECONDS RUN_ARGS... | merge PROGRAM RESULTS N MERGE_ARGS..." >&2
  exit 2
  ;;
esac
