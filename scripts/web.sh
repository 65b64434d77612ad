#!/usr/bin/env bash
# Builds the veldran page into a folder of static files and serves it on
# http://127.0.0.1:8080/ with Python's http.server module.
#   Usage: scripts/web.sh [--build]
#     --build   only build; the folder's path is the last line printed
#   JOBS   parallel compile jobs (default: every core, nproc; set it lower on
#          a machine others share)
# Installs what it needs first, which takes a while the first time:
#   - the web package group of scripts/deps.sh (emscripten, chromium and
#     node with npm, with what they depend on) through `sudo apt-get` when
#     not run as root: on a Debian 12 that has the build group already,
#     about 230 MB to download and 1.25 GB installed;
#   - the page's npm packages (plotly.js and playwright-core) with `npm ci`
#     from the committed lock file, into src/programs/web/node_modules.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
web="$root/src/programs/web"
build="$root/build-web"
site="$build/site"

build_only=false
case "${1:-}" in
  "") ;;
  --build) build_only=true ;;
  -h | --help)
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"
    exit 0
    ;;
  *)
    echo "usage: scripts/web.sh [--build] (--help says more)" >&2
    exit 2
    ;;
esac

bash "$root/scripts/deps.sh" web >&2
# emcc runs on node; a node that is not Debian's finds Debian's modules
# (acorn and the rest) only through NODE_PATH.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

if grep -q '"resolved"' "$web/package-lock.json"; then
  echo "web.sh: package-lock.json names download addresses; the registry npm is set to must serve them" >&2
  exit 1
fi
(cd "$web" && npm ci --no-audit --no-fund) >&2
emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELDRAN_PROGRAMS=OFF \
  -DBUILD_TESTING=OFF -DVELDRAN_WEB=ON >&2
cmake --build "$build" --parallel "${JOBS:-$(nproc)}" >&2

# The folder is made aside and put in place whole.
rm -rf "$site.new"
mkdir -p "$site.new"
cp "$web"/page/* "$build/bin/veldran.js" "$build/bin/veldran.wasm" \
  "$web/node_modules/plotly.js-basic-dist-min/plotly-basic.min.js" "$site.new/"
rm -rf "$site"
mv "$site.new" "$site"

if $build_only; then
  echo "$site"
  exit 0
fi
echo "veldran: http://127.0.0.1:8080/ (Ctrl-C stops the server)"
exec /usr/bin/python3 -m http.server 8080 --bind 127.0.0.1 --directory "$site"
