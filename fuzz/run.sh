#!/usr/bin/env bash
# Runs a libFuzzer target for a bounded time on a working copy of its seed
# corpus, so the committed seeds stay as they are.
#   fuzz/run.sh <fuzzer binary> <seconds> [extra libFuzzer flags...]
# Prints the number of executions and whether a crash was found. On a crash
# (a failed check, a sanitizer report, a timeout or running out of memory)
# the inputs that caused it stay in a temporary directory, their paths are
# printed, and the script exits non-zero.
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 <fuzzer binary> <seconds> [libFuzzer flags...]" >&2
  exit 2
fi
fuzzer="$1"
seconds="$2"
shift 2
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
name="$(basename "$fuzzer")"
seeds="$here/corpus/${name%_fuzzer}"
dictionary="$here/${name%_fuzzer}.dict"

[[ -x "$fuzzer" ]] || { echo "$0: no fuzzer at $fuzzer" >&2; exit 2; }
[[ -d "$seeds" ]] || { echo "$0: no seed corpus at $seeds" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/$name.XXXXXX")"
mkdir "$work/corpus" "$work/crashes"
cp -- "$seeds"/* "$work/corpus/"
dictionary_flag=()
[[ -f "$dictionary" ]] && dictionary_flag=(-dict="$dictionary")

status=0
"$fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$work/crashes/" "${dictionary_flag[@]}" "$@" "$work/corpus" \
  >"$work/log" 2>&1 || status=$?

executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)"
mapfile -t crashes < <(find "$work/crashes" -type f | sort)
echo "$name: ${executions:-unknown} executions in ${seconds} s, corpus $(ls "$work/corpus" | wc -l) inputs"

if [[ $status -eq 0 && ${#crashes[@]} -eq 0 ]]; then
  echo "$name: no crash"
  rm -rf -- "$work"
  exit 0
fi
echo "$name: CRASH (fuzzer exit status $status); log: $work/log"
tail -n 40 "$work/log" >&2
for crash in "${crashes[@]}"; do
  echo "$name: crashing input: $crash"
done
exit 1
