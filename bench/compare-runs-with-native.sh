#!/usr/bin/env bash
# Side by side on five cores: the runs a second of the Python module's
# runs() (the marks alone, every array, every array into arrays made
# before; python_runs_rate.py) and of the native runs on five threads
# (counted in the widest lanes, and recorded; veldran_bench), interleaved,
# the medians of a few repetitions each, at the sample settings. The build
# needs -DVELDRAN_BENCHMARKS=ON -DVELDRAN_PYTHON=ON.
#   bench/compare-runs-with-native.sh BUILD_DIR [CPUS] [REPETITIONS]
# CPUS is a list of five for taskset (default: the last five cores).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?usage: compare-runs-with-native.sh BUILD_DIR [CPUS] [REPETITIONS]}" && pwd)"
cores="$(nproc)"
cpus="${2:-$((cores - 5))-$((cores - 1))}"
repetitions="${3:-5}"
bench="$build/bin/veldran_bench"
[[ -x "$bench" ]] || { echo "no $bench: build veldran_bench first" >&2; exit 2; }
[[ -d "$build/python/veldran" ]] || { echo "no module in $build/python: configure with -DVELDRAN_PYTHON=ON" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# items_per_second of a benchmark line, as runs/s.
rate_of() {
  awk -v name="$1" '$1 == name {for (i = 1; i <= NF; i++) if ($i ~ /^items_per_second=/) {
    v = substr($i, 18); m = 1; if (v ~ /k\/s$/) m = 1e3; if (v ~ /M\/s$/) m = 1e6
    sub(/[kM]?\/s$/, "", v); print v * m}}'
}

for _ in $(seq "$repetitions"); do
  taskset -c "$cpus" "$bench" \
    --benchmark_filter='BM_CountedRunsOnThreads/real_time/threads:5|BM_HeadlessRunRecorded/real_time/threads:5' \
    --benchmark_min_time=1 2>/dev/null >"$work/native"
  rate_of BM_CountedRunsOnThreads/real_time/threads:5 <"$work/native" >>"$work/counted"
  rate_of BM_HeadlessRunRecorded/real_time/threads:5 <"$work/native" >>"$work/recorded"
  for mode in errors all out; do
    PYTHONPATH="$build/python" taskset -c "$cpus" /usr/bin/python3 "$here/python_runs_rate.py" \
      "$mode" --threads 5 --repetitions 3 >"$work/line"
    sed -n 's/^.* s: \([0-9.]*\) runs\/s.*$/\1/p' "$work/line" >>"$work/$mode"
    sed -n 's/^.*peak \([0-9]*\) MB$/\1/p' "$work/line" >>"$work/$mode.peak"
  done
done
counted="$(median <"$work/counted")"
recorded="$(median <"$work/recorded")"
echo "five threads on CPUs $cpus, medians of $repetitions, runs/s (peak RSS):"
printf '  native counted, widest lanes      %10.0f\n' "$counted"
printf '  native recorded                   %10.0f\n' "$recorded"
declare -A label=([errors]="values=('errors',)" [all]="every array" [out]="every array, out=")
for mode in errors all out; do
  rate="$(median <"$work/$mode")"
  against="$([[ $mode == errors ]] && echo "$counted" || echo "$recorded")"
  kind="$([[ $mode == errors ]] && echo counted || echo recorded)"
  awk -v m="${label[$mode]}" -v r="$rate" -v a="$against" -v k="$kind" -v p="$(median <"$work/$mode.peak")" \
    'BEGIN {printf "  runs(), %-24s %10.0f  %.2f x native %s  (%d MB)\n", m, r, r / a, k, p}'
done
