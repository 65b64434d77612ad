#!/usr/bin/env bash
# Runs one veldran-stats sweep on a Slurm cluster as N shards in parallel:
# a job array of N tasks (veldran-stats.sbatch beside this script, task I
# doing --shard I/N), then a merge job that starts once every task succeeded
# and writes the same result files that one whole run would have written.
#
#   examples/slurm/submit.sh [--shards N] [--results DIR] [--program PATH]
#                            [--checkpoint SECONDS] [--sbatch OPTION]...
#                            [-- RUN_ARGS... [-- MERGE_ARGS...]]
#
#   --shards N       number of array tasks (default 16); each does about 1/N
#                    of the sweep, so pick N from the cores you may use and
#                    the --time of one task in veldran-stats.sbatch
#   --results DIR    where the parts, the job logs and the result go (default
#                    ./veldran-stats-results); it must not hold parts already
#   --program PATH   the veldran-stats executable (default: the one on PATH)
#   --checkpoint S   how often a shard keeps its count in its checkpoint, in
#                    seconds (default 600): a shard stopped by its time limit
#                    goes on from there when it runs again (see
#                    veldran-stats.sbatch), and a node that dies costs no more
#   --sbatch OPTION  an extra sbatch option for both jobs, e.g.
#                    --sbatch --partition=long --sbatch --qos=normal
#   RUN_ARGS         veldran-stats's arguments that say what to run: settings,
#                    sweep, runs, seed (default: the sweep below); no --shard,
#                    --json or --csv, which the jobs add
#   MERGE_ARGS       more output options for the merge, beside the result
#                    files DIR/result.json and DIR/result.csv
#
# Example: the default sweep, 32 shards, on the partition "long":
#   examples/slurm/submit.sh --shards 32 --sbatch --partition=long -- \
#     --settings VELDRAN.txt --sweep NoiseLevel=0:99:3 --sweep PskOrder=2,4,8 --runs 1000000
#
# Checks the arguments with veldran-stats --check first and submits nothing
# when they are refused (exit 2, with its message). Prints the two job ids
# and the result's path. Follow the jobs with
# `squeue --me`; the tasks' output is in DIR/logs/. If a task fails, the
# merge job is cancelled (or waits with reason DependencyNeverSatisfied,
# depending on the cluster): look at that task's log, then resubmit.
#
# The jobs run in the folder you submit from: relative paths in RUN_ARGS
# (the settings file) must be valid there on the compute nodes too. The
# partition, time limit and cores of one shard are set in
# veldran-stats.sbatch. Arguments reach veldran-stats exactly as given here,
# one by one: nothing is joined into a string or re-parsed by a shell.
set -euo pipefail

# The sweep run when no RUN_ARGS are given: every third noise level from 0 to
# 99 with each of the three phase alphabets.
default_run_args=(--sweep NoiseLevel=0:99:3 --sweep "PskOrder=2,4,8" --runs 100000 --min-errors 100 --seed 1)

usage() {
  echo "usage: $0 [--shards N] [--results DIR] [--program PATH] [--checkpoint SECONDS]" \
    "[--sbatch OPTION]... [-- RUN_ARGS... [-- MERGE_ARGS...]]" >&2
  exit 2
}

fail() {
  echo "submit.sh: $*" >&2
  exit 1
}

shards=16
results=veldran-stats-results
program=veldran-stats
checkpoint_seconds=600
sbatch_options=()
while (($#)); do
  case "$1" in
  --shards | --results | --program | --checkpoint | --sbatch) (($# >= 2)) || usage ;;&
  --shards) shards="$2" ;;
  --results) results="$2" ;;
  --program) program="$2" ;;
  --checkpoint) checkpoint_seconds="$2" ;;
  --sbatch) sbatch_options+=("$2") ;;
  --) break ;;
  *) usage ;;
  esac
  shift 2
done

run_args=()
merge_args=()
if (($#)); then
  shift
  while (($#)) && [[ "$1" != -- ]]; do
    run_args+=("$1")
    shift
  done
  if (($#)); then
    shift
    merge_args=("$@")
  fi
fi
((${#run_args[@]})) || run_args=("${default_run_args[@]}")

[[ "$shards" =~ ^[1-9][0-9]*$ ]] || fail "--shards wants a positive number, not $shards"
for argument in "${run_args[@]}"; do
  case "$argument" in
  --shard | --shard=* | --json | --json=* | --csv | --csv=* | --checkpoint* | --resume | --resume=*)
    fail "RUN_ARGS must not have $argument: the jobs choose the shards, the outputs and the checkpoints"
    ;;
  esac
done

# The jobs need absolute paths: they start in a copy of the batch script.
program_path="$(command -v -- "$program")" || fail "no program $program"
program_path="$(realpath -- "$program_path")"
results="$(realpath -m -- "$results")"
batch_script="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/veldran-stats.sbatch"

# Nothing is submitted unless veldran-stats takes the arguments: the whole
# run with the merge's outputs, and the first shard with its part, each
# checked (--check parses everything and reads the settings, counting
# nothing). A refusal is veldran-stats's own message, and exit 2.
check() {
  local said
  if ! said="$("$program_path" "$@" --check 2>&1)"; then
    echo "submit.sh: veldran-stats refuses the arguments, nothing submitted:" >&2
    echo "$said" >&2
    [[ -z "$made_results" ]] || rmdir -- "$results"
    exit 2
  fi
}
if compgen -G "$results/part-*" >/dev/null; then
  fail "$results already holds parts of another sweep: choose another --results"
fi
# The outputs are checked where they will be written, so the folder must be
# there; one made here goes again if the arguments are refused.
made_results=""
if [[ ! -d "$results" ]]; then
  mkdir -p -- "$results"
  made_results=1
fi
check "${run_args[@]}" --json "$results/result.json" --csv "$results/result.csv" "${merge_args[@]}"
check "${run_args[@]}" --shard "1/$shards" --json "$results/part-1.unfinished" \
  --checkpoint "$checkpoint_seconds" --checkpoint-file "$results/part-1.checkpoint"
mkdir -p -- "$results/logs"

# sbatch --parsable prints "JOBID" or "JOBID;CLUSTER".
submit() {
  local reply
  reply="$(sbatch --parsable "$@")" || return 1
  echo "${reply%%;*}"
}

array_job="$(submit --array="1-$shards" --output="$results/logs/shard-%a.out" \
  "${sbatch_options[@]}" "$batch_script" shard "$program_path" "$results" "$checkpoint_seconds" \
  "${run_args[@]}")" ||
  fail "sbatch refused the array job"
if ! merge_job="$(submit --dependency="afterok:$array_job" --job-name=veldran-stats-merge \
  --cpus-per-task=1 --output="$results/logs/merge-%j.out" "${sbatch_options[@]}" \
  "$batch_script" merge "$program_path" "$results" "$shards" \
  --json "$results/result.json" --csv "$results/result.csv" "${merge_args[@]}")"; then
  scancel "$array_job" || true
  fail "sbatch refused the merge job; array job $array_job cancelled"
fi

echo "array job: $array_job"
echo "merge job: $merge_job"
echo "result: $results/result.json"
