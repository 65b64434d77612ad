#!/usr/bin/env bash
# Builds the three programs (veldran, veldran-snapshot, veldran-stats) into
# build/bin and starts veldran on the sample settings file
# examples/VELDRAN.txt. Installs whatever the build needs first. Press Enter in the window (or on
# this terminal) to leave.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$root/scripts/deps.sh" build
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build" --parallel "$(nproc)" --target veldran veldran-snapshot veldran-stats
cd "$root/examples"
exec "$root/build/bin/veldran"
