#!/usr/bin/env bash
# shellcheck disable=SC2034  # the group arrays are read through a nameref
# Installs the Debian packages that building and testing veldran need, the
# compiler and CMake included, skipping those already present. Runs apt-get
# through sudo when not root.
#   Usage: scripts/deps.sh [GROUP...]     (default: build)
#     build   what compiling and installing the three programs needs
#     plots   gnuplot, which veldran-stats runs to draw its plots
#     python  the Python module: pybind11, the Python headers, venv with
#             setuptools and wheel for pip's offline build, NumPy and pytest;
#             pandas and matplotlib for Study.frame() and the example; takes
#             build with it
#     web     the web page: emscripten, and chromium with node and npm for
#             its tests (npm is skipped when one is on PATH already: a node
#             from elsewhere brings its own, which Debian's would conflict with)
#     test    the tests, benchmarks, sanitizers, valgrind, fuzzing, the
#             one-node Slurm cluster of the cluster example, the page's
#             browser tests, the example notebook in a Jupyter kernel, the
#             Dask example's cluster and the progress bar; takes build, plots,
#             python, web and package with it
#     package what scripts/package.sh needs to make the Debian package;
#             takes build and python
set -euo pipefail

# One array per group, named group_NAME. A new group is one more array here,
# one more line in the usage above and, when it builds on others, an entry
# in group_takes.
group_build=(g++ make cmake pkg-config libsdl2-dev libpng-dev nlohmann-json3-dev libcli11-dev)
group_plots=(gnuplot-nox)
group_python=(pybind11-dev python3-dev python3-venv python3-setuptools python3-wheel python3-numpy
  python3-pytest python3-pandas python3-matplotlib)
group_test=(googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  valgrind libexpat1-dev slurmctld slurmd slurm-client munge libmpfr-dev libgmp-dev
  python3-pandas python3-nbclient python3-ipykernel python3-distributed python3-tqdm)
group_package=(dpkg-dev file)
group_web=(emscripten chromium nodejs)
if ! command -v npm >/dev/null; then
  group_web+=(npm)
fi
declare -A group_takes=([python]="build" [test]="build plots python web package"
  [package]="build python")

wanted=()
add_group() {
  local name=$1
  if ! declare -p "group_$name" >/dev/null 2>&1; then
    echo "deps.sh: no package group '$name'" >&2
    exit 2
  fi
  local taken
  for taken in ${group_takes[$name]:-}; do
    add_group "$taken"
  done
  local -n packages="group_$name"
  wanted+=("${packages[@]}")
}

if (($# == 0)); then
  set -- build
fi
for group in "$@"; do
  add_group "$group"
done

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    if [[ " ${missing[*]} " != *" $package "* ]]; then
      missing+=("$package")
    fi
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

as_root=()
if ((EUID != 0)); then
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
  "${as_root[@]}" apt-get update
  "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
