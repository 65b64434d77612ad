#!/usr/bin/env bash
# Installs the Python module both ways the README shows and imports each:
# with pip into a fresh virtual environment, offline, from Debian's packages
# only; and with `cmake --install` of a build made with -DVELDRAN_PYTHON=ON.
# Both must give the run the build tree gives.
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
expected="$(run_json "$build/python" env PYTHONPATH="$build/python" "$python")"

echo "pip install into a virtual environment"
"$python" -m venv --system-site-packages "$scratch/venv"
"$scratch/venv/bin/pip" install --quiet --no-build-isolation --no-deps --no-index "$root/python"
[[ "$(run_json "$scratch/venv" "$scratch/venv/bin/python")" == "$expected" ]]

echo "cmake --install"
install_dir="$(sed -n 's/^VELDRAN_PYTHON_INSTALL_DIR:STRING=//p' "$build/CMakeCache.txt")"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
[[ "$(run_json "$scratch/prefix" env PYTHONPATH="$scratch/prefix/$install_dir" "$python")" == \
  "$expected" ]]
# Under the default prefix the same folder is one the interpreter searches.
"$python" -c "import sys; sys.exit('/usr/local/$install_dir' not in sys.path)"
echo "both installs import and run as the build does"
