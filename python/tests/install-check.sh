#!/usr/bin/env bash
# Installs the Python module both ways the README shows and imports each:
# with pip into a fresh virtual environment, offline, from Debian's packages
# only; and with `cmake --install` of a build made with -DVELDRAN_PYTHON=ON.
# Both must give the run the build tree gives. pip's build must be Release,
# configure the module alone, keep to the cores it is given, show CMake's
# progress with -v, and say in one line what is missing when a part is.
#   Usage: python/tests/install-check.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
python=/usr/bin/python3
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# One run's JSON, from whichever veldran the interpreter imports; the
# package must come from under $1.
run_json() {
  local from=$1
  shift
  (cd "$scratch" && "$@" -c "
import sys, veldran
assert veldran.__file__.startswith('$from'), veldran.__file__
sys.stdout.write(veldran.run(veldran.Settings(NoiseLevel=33), 2**64 - 1).to_json())")
}
fail() {
  echo "install-check: $*" >&2
  exit 1
}
expected="$(run_json "$build/python" env PYTHONPATH="$build/python" "$python")"
"$python" -m venv --system-site-packages "$scratch/venv"
pip=("$scratch/venv/bin/pip" install --no-build-isolation --no-deps --no-index)

echo "pip install without wheel, or without pybind11: one line says what is missing"
"$python" -m venv "$scratch/bare"
if "$scratch/bare/bin/pip" install --no-build-isolation --no-deps --no-index "$root/python" \
  >"$scratch/bare.log" 2>&1; then
  fail "pip installed without wheel"
fi
said="veldran: wheel (Debian: python3-wheel) is missing: bash scripts/deps.sh python installs it"
grep -qxF "      $said" "$scratch/bare.log" || fail "no line '$said' in $(cat "$scratch/bare.log")"

# A copy of the package's folder, so that its build does not keep the
# missing part in the repository's own pip build.
cp -r "$root/python" "$scratch/without"
rm -rf "$scratch/without/build"
if VELDRAN_SOURCE_DIR="$root" CMAKE_ARGS=-DCMAKE_DISABLE_FIND_PACKAGE_pybind11=TRUE \
  "${pip[@]}" "$scratch/without" >"$scratch/without.log" 2>&1; then
  fail "pip installed without pybind11"
fi
said="veldran: pybind11 is missing (Debian: pybind11-dev): bash scripts/deps.sh python installs it"
grep -qxF "      $said" "$scratch/without.log" || fail "no line '$said' in $(cat "$scratch/without.log")"
(($(wc -l <"$scratch/without.log") < 25)) || fail "$(cat "$scratch/without.log")"
! grep -q "pybind11Config.cmake" "$scratch/without.log" || fail "CMake's own message shown"

echo "pip install -v into a virtual environment, on the cores given"
cores="$("$python" -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:6])))')"
given=$(($(tr -cd , <<<"$cores" | wc -c) + 1))
env -u CMAKE_BUILD_PARALLEL_LEVEL taskset -c "$cores" "${pip[@]}" -v "$root/python" \
  >"$scratch/pip.log" 2>&1 || fail "pip failed: $(tail -n 40 "$scratch/pip.log")"
grep -q "veldran: building the module with $given jobs" "$scratch/pip.log" ||
  fail "not built on the $given cores given"
grep -q "Building CXX object .*python/src/Module.cpp" "$scratch/pip.log" ||
  grep -q "Built target _veldran" "$scratch/pip.log" || fail "no progress of CMake's with -v"
cache="$(sed -n 's/.*Build files have been written to: //p' "$scratch/pip.log" | tail -n 1)/CMakeCache.txt"
grep -qx "CMAKE_BUILD_TYPE:STRING=Release" "$cache" || fail "pip's build is not Release"
grep -qx "BUILD_TESTING:BOOL=OFF" "$cache" || fail "pip's build configures the tests"
! grep -qiE "^(SDL2|CLI11)" "$cache" || fail "pip's build looks for SDL2 or CLI11"
module="$(echo "$scratch"/venv/lib/python3*/site-packages/veldran/_veldran*.so)"
size=$(stat -c %s "$module")
# A Release module without debugging information: about 4.4 MB with every
# lane set's models and the chain, where a build with the tests' flags and
# debugging information takes some 45 MB.
((size < 8 * 1024 * 1024)) || fail "the module takes $size bytes"
echo "  $((size / 1024)) KiB, $given jobs"
[[ "$(run_json "$scratch/venv" "$scratch/venv/bin/python")" == "$expected" ]]

echo "cmake --install"
install_dir="$(sed -n 's/^VELDRAN_PYTHON_INSTALL_DIR:STRING=//p' "$build/CMakeCache.txt")"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
[[ "$(run_json "$scratch/prefix" env PYTHONPATH="$scratch/prefix/$install_dir" "$python")" == \
  "$expected" ]]
# Under the default prefix the same folder is one the interpreter searches.
"$python" -c "import sys; sys.exit('/usr/local/$install_dir' not in sys.path)"
echo "both installs import and run as the build does"
