#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing), then
# configures and builds into build/. Safe to run again: with everything in
# place it only rebuilds what changed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Everything the build and the test suite run (binutils: nm and objdump for
# the exported-symbol test; nginx-light: the web server of the remote-read
# tests).
packages=(cmake ninja-build g++ binutils pkg-config libgdal-dev libgtest-dev libgmock-dev
          libbenchmark-dev libcli11-dev nlohmann-json3-dev libtinyxml2-dev locales python3
          python3-numpy python3-gdal python3-spectral nginx-light)
# The tests of remote reads also run an S3-compatible server from the npm
# registry, which the build installs into the build folder with npm. A node
# that came from elsewhere brings its own npm, and Debian's packages would
# conflict with it, so they are added only where there is no npm at all.
command -v npm >/dev/null || packages+=(nodejs npm)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done

# Root runs apt-get itself, anyone else through sudo. Without either there is
# no way to install, and the user is told in one line what to do.
as_root=()
can_be_root=yes
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then as_root=(sudo); else can_be_root=""; fi
fi
if ((${#missing[@]})); then
  if [ -z "$can_be_root" ]; then
    echo "setup: missing Debian packages; as root, run: apt-get install ${missing[*]} (or run scripts/setup.sh as root)" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
fi

# A decimal-comma locale lets the tests prove that numbers are read and
# written the same way whatever locale the host application has set (they
# skip that case without it).
if [ -n "$can_be_root" ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' &&
  command -v localedef >/dev/null; then
  "${as_root[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || true
fi

build_dir="${VARNHOLT_BUILD_DIR:-build}"
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
elif (($#)); then
  cmake "$build_dir" "$@" >/dev/null
fi
cmake --build "$build_dir" --parallel
