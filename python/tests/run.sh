#!/usr/bin/env bash
# Runs the tests of the Python module against a build made with
# -DVELDRAN_PYTHON=ON, with Debian's own python3 and pytest.
#   Usage: python/tests/run.sh BUILD_DIR [PYTEST_ARGUMENT...]
# No test collected is a failure, not a pass: pytest's exit code 5 becomes 1.
set -uo pipefail
if (($# < 1)); then
  echo "usage: $0 BUILD_DIR [PYTEST_ARGUMENT...]" >&2
  exit 2
fi
build="$(cd "$1" && pwd)" || exit 2
shift
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [[ ! -d "$build/python/veldran" ]]; then
  echo "$0: $build has no Python module: configure it with -DVELDRAN_PYTHON=ON" >&2
  exit 1
fi
python="${VELDRAN_PYTHON_EXECUTABLE:-/usr/bin/python3}"
PYTHONPATH="$build/python" VELDRAN_BIN="$build/bin" PYTHONDONTWRITEBYTECODE=1 \
  "$python" -m pytest -p no:cacheprovider -q "$here" "$@"
status=$?
if ((status == 5)); then
  echo "$0: pytest collected no test in $here" >&2
  exit 1
fi
exit "$status"
