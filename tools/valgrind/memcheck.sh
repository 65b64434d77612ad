#!/usr/bin/env bash
# One valgrind memcheck run of each program of a build:
#   veldran           in examples/ on its sample settings, SDL's dummy video
#                     driver, "\n" on standard input (the final Enter);
#   veldran-snapshot  on the same settings with a fixed seed, writing its
#                     PNG picture and its JSON values into a temporary folder;
#   veldran-stats     two points of 2048 runs on two threads, writing its CSV
#                     and JSON.
# Either run fails on any memcheck error (invalid read or write, use of an
# uninitialised value, a bad system call argument) and on any definitely lost
# block; possibly lost and still reachable blocks are listed, not counted.
# Prints the figures and the time of each run, and keeps the logs of a
# failed run.
#
#   tools/valgrind/memcheck.sh <build-dir>
#   MEMCHECK_VIDEO_DRIVER  SDL video driver for veldran (default dummy; x11
#                          with DISPLAY set runs it in a real window)
#
# What system-libs.supp suppresses, and why: only reports whose top frames
# are in a system library, never one in veldran's own code.
#   - Leaks whose allocator was called directly by Xlib, xcb, libdbus, the
#     Mesa GL driver (and LLVM behind it), Wayland or xkbcommon: state these
#     libraries keep for the life of the process or lose on their own
#     (libdbus's read buffer of the session-bus connection SDL2 shares, the
#     software GL driver's context data). With the dummy driver none of them
#     is loaded; in an X window the D-Bus and Mesa ones do show up. SDL2's
#     own leaks are not suppressed: its objects are made on our calls.
#   - Leaks under the dynamic loader's _dl_init and _dl_open: library
#     constructors and the loader's records of the libraries SDL2 opens.
#   - Uninitialised padding that xcb writes to the X server, and the Mesa
#     driver's tests on the values it computes.
# The Mesa driver is unloaded before the leak check; --keep-debuginfo=yes
# keeps its name in the reports so that its entries can match. Children that
# a library forks (D-Bus starting a session bus) are not reported on.
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 <build-dir>" >&2
  exit 2
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "$1" && pwd)"
suppressions="$root/tools/valgrind/system-libs.supp"
program="$build/bin/veldran"
snapshot="$build/bin/veldran-snapshot"
stats="$build/bin/veldran-stats"
settings="$root/examples/VELDRAN.txt"

command -v valgrind >/dev/null || { echo "$0: valgrind is not installed" >&2; exit 2; }
for binary in "$program" "$snapshot" "$stats"; do
  [[ -x "$binary" ]] || { echo "$0: no $binary; build the programs first" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/veldran-memcheck.XXXXXX")"
failed=0

memcheck() {
  local log="$1"
  shift
  timeout 600 valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
    --errors-for-leak-kinds=definite --show-leak-kinds=definite,indirect,possible \
    --keep-debuginfo=yes --child-silent-after-fork=yes --num-callers=40 --track-origins=yes \
    --suppressions="$suppressions" -s --log-file="$log" "$@"
}

elapsed() {  # seconds since a start taken with now
  local ms=$(($(now) - $1))
  printf '%d.%d' $((ms / 1000)) $((ms % 1000 / 100))
}

now() { echo $(($(date +%s%N) / 1000000)); }

# A figure of the leak summary, by its label; 0 when every block was freed
# and there is no leak summary.
leak_figure() {
  local value
  value="$(sed -n "s/^==[0-9]*== *$2 *\([0-9,]*\) bytes.*/\1/p" "$1" | head -n 1 | tr -d ,)"
  if [[ -z "$value" ]] && grep -q 'All heap blocks were freed' "$1"; then
    value=0
  fi
  echo "${value:-?}"
}

# Prints what one run came to; fails when memcheck or the program did.
report() {
  local name="$1" log="$2" status="$3" seconds="$4"
  local errors suppressed_errors
  errors="$(sed -n 's/.*ERROR SUMMARY: \([0-9,]*\) errors.*/\1/p' "$log" | head -n 1 | tr -d ,)"
  suppressed_errors="$(sed -n 's/.*ERROR SUMMARY:.*(suppressed: \([0-9,]*\).*/\1/p' "$log" | head -n 1 | tr -d ,)"
  printf '%s: %s s, %s errors (%s suppressed); lost bytes: definitely %s, indirectly %s, possibly %s; suppressed %s bytes\n' \
    "$name" "$seconds" "${errors:-?}" "${suppressed_errors:-?}" \
    "$(leak_figure "$log" 'definitely lost:')" "$(leak_figure "$log" 'indirectly lost:')" \
    "$(leak_figure "$log" 'possibly lost:')" "$(leak_figure "$log" 'suppressed:')"
  sed -n 's/^--[0-9]*-- used_suppression: */  suppressed by /p' "$log"
  if [[ "$status" -ne 0 || "${errors:-1}" -ne 0 ]]; then
    echo "$name: FAILED (exit status $status); log: $log" >&2
    failed=1
  fi
}

run_program() {
  local log="$work/veldran.log" status=0 start
  start="$(now)"
  (cd "$root/examples" &&
    printf '\n' | SDL_VIDEODRIVER="${MEMCHECK_VIDEO_DRIVER:-dummy}" \
      memcheck "$log" "$program") >"$work/veldran.out" 2>&1 || status=$?
  report veldran "$log" "$status" "$(elapsed "$start")"
}

run_snapshot() {
  local log="$work/veldran-snapshot.log" status=0 start
  start="$(now)"
  memcheck "$log" "$snapshot" --settings "$settings" --seed 1 \
    --png "$work/snapshot.png" --json "$work/snapshot.json" >"$work/snapshot.out" 2>&1 ||
    status=$?
  if [[ "$status" -eq 0 && ! (-s "$work/snapshot.png" && -s "$work/snapshot.json") ]]; then
    echo "veldran-snapshot: wrote no picture or no values" >&2
    status=1
  fi
  report veldran-snapshot "$log" "$status" "$(elapsed "$start")"
}

# Two points of two blocks each on two threads, every output but the plots
# (gnuplot is a child of its own).
run_stats() {
  local log="$work/veldran-stats.log" status=0 start
  start="$(now)"
  memcheck "$log" "$stats" --settings "$settings" --sweep PskOrder=2,8 --runs 2048 \
    --min-errors 0 --threads 2 --csv "$work/stats.csv" --json "$work/stats.json" \
    >"$work/stats.out" 2>&1 || status=$?
  if [[ "$status" -eq 0 && ! (-s "$work/stats.csv" && -s "$work/stats.json") ]]; then
    echo "veldran-stats: wrote no table or no values" >&2
    status=1
  fi
  report veldran-stats "$log" "$status" "$(elapsed "$start")"
}

run_program
run_snapshot
run_stats

if [[ "$failed" -ne 0 ]]; then
  echo "memcheck: FAILED; logs in $work" >&2
  exit 1
fi
rm -rf -- "$work"
echo "memcheck: no errors, no definite leak"
