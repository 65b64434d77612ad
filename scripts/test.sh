#!/usr/bin/env bash
# Builds veldran and runs every test: the unit and process tests (those
# that compare runs' bytes a second time with the C library's baseline code
# paths), the Python module's tests and both of its installs, the Debian
# package made and checked, the web page built with emscripten and tested
# in chromium against the native programs,
# one valgrind memcheck run of each program, the tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a time-bounded fuzzing
# run of each fuzz target (the settings reader, the merge's reader of parts,
# the command line's parsers) when clang is present.
# Installs whatever is missing first.
#   FUZZ_SECONDS   length of each target's fuzzing run (default 25; 0 skips them)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
fuzz_seconds="${FUZZ_SECONDS:-25}"

bash "$root/scripts/deps.sh" test

step() { printf '\n=== %s\n' "$*"; }

step "build and test"
cmake -S "$root" -B "$root/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DVELDRAN_BENCHMARKS=ON -DVELDRAN_PYTHON=ON >/dev/null
cmake --build "$root/build-test" --parallel "$jobs"
ctest --test-dir "$root/build-test" --output-on-failure --parallel "$jobs" -LE python

step "the Python module through import, and installed with pip and with cmake --install"
bash "$root/python/tests/run.sh" "$root/build-test"
CMAKE_BUILD_PARALLEL_LEVEL="$jobs" bash "$root/python/tests/install-check.sh" "$root/build-test"

step "the Debian package: made by scripts/package.sh, its files, dependencies and programs"
package="$(JOBS="$jobs" bash "$root/scripts/package.sh" "$root/build-package" | tail -n 1)"
bash "$root/tools/package/check.sh" "$package" "$root/build-test"

# The golden runs, the snapshot tests and the statistics' process tests
# again, with the C library held to its plain SSE2 code: a run's bytes are
# the program's own and must not change with the processor's features.
step "the same bytes with the C library's baseline code paths"
GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-AVX512F \
  ctest --test-dir "$root/build-test" --output-on-failure --parallel "$jobs" -L same-bits -LE slurm
GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-AVX512F \
  bash "$root/python/tests/run.sh" "$root/build-test" -k bytes

step "the web page in chromium, against the native programs just built"
site="$(JOBS="$jobs" bash "$root/scripts/web.sh" --build | tail -n 1)"
(cd "$root/src/programs/web" && VELDRAN_SITE="$site" VELDRAN_NATIVE_BIN="$root/build-test/bin" \
  VELDRAN_WEB_ARTIFACTS="$root/build-test/web-artifacts" node --test tests/*.test.js)

step "valgrind memcheck of veldran, veldran-snapshot and veldran-stats"
bash "$root/tools/valgrind/memcheck.sh" "$root/build-test"

step "build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DVELDRAN_SANITIZE=ON \
  -DBUILD_TESTING=ON >/dev/null
cmake --build "$root/build-sanitize" --parallel "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-sanitize" --output-on-failure --parallel "$jobs" -LE 'valgrind|slurm'

if [[ "$fuzz_seconds" != 0 ]] && command -v clang++ >/dev/null; then
  CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELDRAN_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$root/build-fuzz" --parallel "$jobs" \
    --target settings_fuzzer parts_fuzzer options_fuzzer
  for fuzzer in settings parts options; do
    step "fuzz the ${fuzzer} target for ${fuzz_seconds} s"
    bash "$root/fuzz/run.sh" "$root/build-fuzz/bin/${fuzzer}_fuzzer" "$fuzz_seconds"
  done
fi

step "all tests passed"
