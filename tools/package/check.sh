#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh made: its files where
# Debian puts them, its declared dependencies, and its programs and module,
# unpacked, giving the bytes of the same build's (BUILD_DIR's) programs.
# Installing it for real is tried in a fresh Debian (see the README).
#   Usage: tools/package/check.sh PACKAGE.deb BUILD_DIR
set -euo pipefail
package="$(realpath "$1")"
build="$(cd "$2" && pwd)"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "package check: $*" >&2
  exit 1
}

version="$(sed -n 's/^project(veldran VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
[[ "$(basename "$package")" == "veldran_${version}_$(dpkg --print-architecture).deb" ]] ||
  fail "$(basename "$package") is not veldran_VERSION_ARCH.deb"
dpkg-deb -c "$package" | awk '{print $6}' | sed 's|^\./|/|' >"$scratch/files"
python_dir=/usr/lib/python3/dist-packages/veldran
for file in /usr/bin/veldran /usr/bin/veldran-snapshot /usr/bin/veldran-stats \
  /usr/share/man/man1/veldran.1 /usr/share/man/man1/veldran-snapshot.1 \
  /usr/share/man/man1/veldran-stats.1 /usr/share/veldran/VELDRAN.txt \
  "$python_dir/__init__.py" "$python_dir/__init__.pyi" "$python_dir/py.typed"; do
  grep -qxF "$file" "$scratch/files" || fail "no $file in the package"
done
grep -qx "$python_dir/_veldran\.cpython-3[0-9]*-.*\.so" "$scratch/files" || fail "no module"

depends="$(dpkg-deb -f "$package" Depends)"
python_version="$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')"
for needed in "python3 (>= $python_version)" python3-numpy libpng16-16 libsdl2-2.0-0 libstdc++6 \
  libc6; do
  [[ "$depends" == *"$needed"* ]] || fail "Depends: $depends does not name $needed"
done

dpkg-deb -x "$package" "$scratch/root"
cd "$scratch"
cp "$root/examples/VELDRAN.txt" .
"$scratch/root/usr/bin/veldran-snapshot" --seed 1 --png packaged.png --json packaged.json >/dev/null
"$build/bin/veldran-snapshot" --seed 1 --png built.png --json built.json >/dev/null
cmp packaged.png built.png && cmp packaged.json built.json
"$scratch/root/usr/bin/veldran-stats" --runs 1024 --json packaged-stats.json >/dev/null
"$build/bin/veldran-stats" --runs 1024 --json built-stats.json >/dev/null
cmp packaged-stats.json built-stats.json
PYTHONPATH="$scratch/root/usr/lib/python3/dist-packages" /usr/bin/python3 -c "
import sys, veldran
assert veldran.__file__.startswith('$scratch/root/usr/lib/python3/dist-packages'), veldran.__file__
sys.exit(veldran.run(veldran.Settings(), 1).to_png() != open('built.png', 'rb').read())"
echo "package check: $(basename "$package") holds the programs, man pages, sample settings and" \
  "module, declares $depends, and runs as the build does"
