#!/usr/bin/env bash
# Builds the Debian package veldran_VERSION_ARCH.deb: the three programs,
# their man pages, the sample settings and the Python module where Debian's
# python3 finds it (/usr/lib/python3/dist-packages), with the libraries and
# interpreter it needs declared. Installs the package group it needs first.
#   Usage: scripts/package.sh [BUILD_DIR]     (default: build-package)
#   JOBS   the build's jobs (default: every core)
# The package's path is the last line printed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-package}"
bash "$root/scripts/deps.sh" package
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DVELDRAN_BENCHMARKS=OFF -DVELDRAN_PYTHON=ON -DCMAKE_INSTALL_PREFIX=/usr \
  -DVELDRAN_PYTHON_INSTALL_DIR=lib/python3/dist-packages >/dev/null
cmake --build "$build" --parallel "${JOBS:-$(nproc)}"
rm -f "$build"/veldran_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
package="$(echo "$build"/veldran_*.deb)"
[[ -f "$package" ]] || {
  echo "package.sh: cpack made no veldran_*.deb in $build" >&2
  exit 1
}
echo "$package"
