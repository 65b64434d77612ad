#!/usr/bin/env bash
# Side by side on one core: the runs a second of veldran-stats and of a
# NumPy batch model of the same modem (numpy_batch_model.py), the medians of
# a few repetitions each, at the sample settings. A comparison tool, not a
# test: the two do not draw the same runs.
#   bench/compare-with-numpy.sh BUILD_DIR [CORE] [REPETITIONS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?usage: compare-with-numpy.sh BUILD_DIR [CORE] [REPETITIONS]}" && pwd)"
core="${2:-$(($(nproc) - 1))}"
repetitions="${3:-5}"
stats="$build/bin/veldran-stats"
[[ -x "$stats" ]] || { echo "no $stats: build veldran-stats first" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here/../examples/VELDRAN.txt" "$work/"

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

for _ in $(seq "$repetitions"); do
  (cd "$work" && taskset -c "$core" "$stats" --runs 1000000 --min-errors 0 --threads 1) |
    sed -n 's/^[0-9]* runs in .* s: \([0-9.]*\) runs\/s on 1 thread.*$/\1/p'
done | median > "$work/stats"
# Debian's Python and NumPy, one BLAS thread, none of the tuning a shell
# may have set for another CPU.
for _ in $(seq "$repetitions"); do
  env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE OPENBLAS_NUM_THREADS=1 \
    taskset -c "$core" /usr/bin/python3 "$here/numpy_batch_model.py" --runs 200000 |
    sed -n 's/^.* s: \([0-9.]*\) runs\/s.*$/\1/p'
done | median > "$work/numpy"
stats_rate="$(cat "$work/stats")"
numpy_rate="$(cat "$work/numpy")"
echo "one core ($core), medians of $repetitions:"
printf '  veldran-stats      %12.0f runs/s\n' "$stats_rate"
printf '  NumPy batch model  %12.0f runs/s\n' "$numpy_rate"
awk -v a="$stats_rate" -v b="$numpy_rate" 'BEGIN {printf "  ratio              %12.1f x\n", a / b}'
