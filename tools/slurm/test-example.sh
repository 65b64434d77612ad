#!/usr/bin/env bash
# Runs examples/slurm/ for real: starts a one-node Slurm cluster in a
# temporary folder, submits a small sweep as 4 shards plus the merge job with
# submit.sh, waits for both, then runs the program once without --shard on
# the same arguments and compares the merged result files with that run's,
# byte for byte.
#
#   tools/slurm/test-example.sh [--time-limited] STATS_EXE SETTINGS_FILE [RUN_ARGS...]
#
# --time-limited gives every shard a time limit of one minute, less than its
# count, and Slurm's signal before it: each shard is stopped, requeues
# itself and resumes from its checkpoint until it is done; every shard's log
# must show a resumed run, and the merged result must still equal the whole
# run's. Slurm looks at the time limits every 30 seconds and sends --signal's
# signal once the job is within its seconds and those 30 of the limit: with
# --signal=B:TERM@5 and a limit of 60 seconds, 25 to 55 seconds into each
# run, so a shard of more than a minute's count is stopped at least once. A
# task requeued waits for its credentials to lapse (10 seconds here).
#
# RUN_ARGS replace the small default sweep; --settings is always given. The
# settings file is copied into a folder whose name has a blank and a quote,
# so an argument that is split or re-quoted on its way through sbatch shows.
# tools/slurm/fake-veldran-stats.sh stands in for veldran-stats to check this
# script and the cluster on their own.
#
# Exit status: 0 passed; 77 cannot run here (not root, Slurm or munge not
# installed: the reason is printed); 1 failed, with the Slurm daemons' and
# the jobs' logs printed. The cluster is stopped and its folder removed on
# every way out, Ctrl-C included.
#   VELDRAN_SLURM_DEADLINE  seconds to wait for the jobs (default 300)
set -euo pipefail

readonly cannot_run=77
time_limited=""
if [[ "${1:-}" == --time-limited ]]; then
  time_limited=1
  shift
fi
readonly time_limited
if [[ -n "$time_limited" ]]; then
  readonly shards=2
  readonly submit_options=(--checkpoint 5 --sbatch --time=1 --sbatch --signal=B:TERM@5)
else
  readonly shards=4
  readonly submit_options=()
fi
readonly deadline_seconds="${VELDRAN_SLURM_DEADLINE:-$((time_limited ? 540 : 300))}"
tools="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
examples="$(cd "$tools/../../examples/slurm" && pwd)"
readonly tools examples

(($# >= 2)) || {
  echo "usage: $0 [--time-limited] STATS_EXE SETTINGS_FILE [RUN_ARGS...]" >&2
  exit 2
}

skip() {
  echo "SKIPPED: $*"
  exit "$cannot_run"
}

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

now_ms() { echo $((10#${EPOCHREALTIME//[!0-9]/} / 1000)); }
seconds_since() { awk -v ms=$(($(now_ms) - $1)) 'BEGIN { printf "%.2f", ms / 1000 }'; }

((EUID == 0)) || skip "the Slurm daemons need root"
for program in munged slurmctld slurmd sbatch squeue scancel sinfo; do
  command -v "$program" >/dev/null ||
    skip "no $program: install the Debian packages slurmctld slurmd slurm-client munge"
done
stats="$(realpath -- "$1")"
[[ -x "$stats" ]] || fail "$1 is not an executable"
[[ -r "$2" ]] || fail "cannot read the settings file $2"

work="$(mktemp -d)"
chmod 0755 "$work" # munged wants its socket's folders searchable by all
cluster="$work/cluster"

# CTest ends a test that overran its time with SIGKILL, which no trap sees. A
# watchdog outside this process tree then stops the cluster and removes the
# folder; on every other way out the trap below does that and ends the
# watchdog.
start_watchdog() {
  local stat
  stat="$(cat /proc/$$/stat)"
  local -a fields
  read -ra fields <<<"${stat##*) }"
  # shellcheck disable=SC2016 # the watchdog's own script, expanded by it
  (setsid bash -c '
    alive() {
      local stat
      stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
      local -a fields
      read -ra fields <<<"${stat##*) }"
      [[ "${fields[0]}" != Z && "${fields[19]}" == "$2" ]]
    }
    echo "$$" >"$5/watchdog.pid"
    while alive "$1" "$2"; do sleep 0.5; done
    "$3" stop "$4"
    rm -rf -- "$5"' watchdog $$ "${fields[19]}" "$tools/one-node-cluster.sh" "$cluster" "$work" \
    </dev/null >/dev/null 2>&1 &)
  for _ in {1..100}; do
    [[ -s "$work/watchdog.pid" ]] && return
    sleep 0.02
  done
  fail "the watchdog did not start"
}

cleanup() {
  trap '' INT TERM
  local watchdog
  watchdog="$(cat "$work/watchdog.pid" 2>/dev/null)" && kill -TERM -- "-$watchdog" 2>/dev/null
  "$tools/one-node-cluster.sh" stop "$cluster" || true
  rm -rf -- "$work"
}
trap cleanup EXIT
trap 'echo "interrupted" >&2; exit 130' INT
trap 'exit 143' TERM
start_watchdog

# A user's Slurm settings must not redirect the test's jobs.
unset "${!SBATCH_@}" "${!SLURM_@}"

sweep="$work/sweep \"one's\""
mkdir -p "$sweep"
cp -- "$2" "$sweep/"
run_args=(--settings "$sweep/$(basename -- "$2")")
if (($# > 2)); then
  run_args+=("${@:3}")
else
  run_args+=(--sweep NoiseLevel=0:60:30 --sweep "PskOrder=2,8" --runs 200 --seed 7)
fi

started="$(now_ms)"
status=0
"$tools/one-node-cluster.sh" start "$cluster" >/dev/null || status=$?
((status != cannot_run)) || skip "the one-node cluster cannot run here"
((status == 0)) || fail "the one-node cluster did not start"
cluster_start="$(seconds_since "$started")"
export SLURM_CONF="$cluster/slurm.conf"

print_logs() {
  echo "----- job states"
  timeout 10 squeue -h -r -t all -o '%i %T %r' || true
  "$tools/one-node-cluster.sh" logs "$cluster" || true
  local log
  for log in "$sweep"/results/logs/*; do
    [[ -f "$log" ]] || continue
    echo "----- $log"
    cat -- "$log"
  done
}

fail_with_logs() {
  print_logs >&2
  fail "$*"
}

job_states() {
  timeout 10 squeue -h -r -t all -j "$array_job,$merge_job" -o '%T'
}

# Done when all shards and the merge are listed in a final state.
jobs_finished() {
  local states
  states="$(job_states)" || return 1
  (($(wc -l <<<"$states") == shards + 1)) || return 1
  ! grep -Eqv '^(COMPLETED|FAILED|CANCELLED|TIMEOUT|NODE_FAIL|OUT_OF_MEMORY|BOOT_FAIL|DEADLINE|PREEMPTED)$' <<<"$states"
}

started="$(now_ms)"
submitted="$(cd "$sweep" && "$examples/submit.sh" --shards "$shards" --results "$sweep/results" \
  --program "$stats" "${submit_options[@]}" -- "${run_args[@]}")" || fail_with_logs "submit.sh failed"
array_job="$(sed -n 's/^array job: //p' <<<"$submitted")"
merge_job="$(sed -n 's/^merge job: //p' <<<"$submitted")"
[[ -n "$array_job" && -n "$merge_job" ]] || fail_with_logs "no job ids in submit.sh's output: $submitted"

until jobs_finished; do
  (($(now_ms) - started < deadline_seconds * 1000)) ||
    fail_with_logs "jobs not finished after $deadline_seconds s"
  sleep 0.2
done
jobs_time="$(seconds_since "$started")"
if grep -qvx COMPLETED <<<"$(job_states)"; then
  fail_with_logs "not every job completed"
fi

if [[ -n "$time_limited" ]]; then
  resumed=""
  for ((task = 1; task <= shards; task++)); do
    log="$sweep/results/logs/shard-$task.out"
    if ! grep -q "requeued, to resume" "$log" || ! grep -q "^resumed from " "$log"; then
      fail_with_logs "shard $task was not stopped by its time limit and resumed"
    fi
    resumed+=" $(grep -c "^resumed from " "$log")"
  done
  echo "runs resumed of each shard:$resumed"
  [[ -z "$(compgen -G "$sweep/results/part-*.checkpoint")" ]] ||
    fail_with_logs "a checkpoint is left after its shard completed"
fi
(cd "$sweep" && "$stats" "${run_args[@]}" --json "$work/whole.json" --csv "$work/whole.csv") ||
  fail "the whole run without --shard failed"
for output in json csv; do
  cmp -- "$work/whole.$output" "$sweep/results/result.$output" ||
    fail_with_logs "the merged $output differs from the whole run's"
done

echo "cluster start: $cluster_start s; $shards shards and merge: $jobs_time s"
echo "the merge of $shards Slurm shards equals the whole run, byte for byte"
