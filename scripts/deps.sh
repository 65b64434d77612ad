#!/usr/bin/env bash
# Installs the Debian packages that building and testing veldran need, the
# compiler and CMake included, skipping those already present. Runs apt-get
# through sudo when not root. Usage: scripts/deps.sh [build|test]
set -euo pipefail

build_packages=(g++ make cmake pkg-config libsdl2-dev libpng-dev nlohmann-json3-dev libcli11-dev)
test_packages=(googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev valgrind)

wanted=("${build_packages[@]}")
if [[ "${1:-build}" == test ]]; then
  wanted+=("${test_packages[@]}")
fi

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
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
