#!/usr/bin/env bash
# Installs the built library into a scratch prefix, then builds and runs a
# consumer against it twice: through find_package and through pkg-config.
set -euo pipefail
build_dir=$1
work=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rm -rf "$work"
mkdir -p "$work/data"
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
printf 'ENVI\nsamples = 42\n' >"$work/data/scene.hdr"
printf 'x' >"$work/data/scene.img"

cmake -S "$here" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
LD_LIBRARY_PATH="$work/prefix/lib:$work/prefix/lib64:${LD_LIBRARY_PATH:-}" \
  "$work/cmake-build/consumer" "$work/data/scene.img" | grep -q 'samples = 42'

pc_dir=$(dirname "$(find "$work/prefix" -name varnholt.pc | head -n 1)")
flags=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs varnholt)
# shellcheck disable=SC2086
c++ -std=c++17 "$here/main.cpp" $flags -o "$work/pkgconfig-consumer"
LD_LIBRARY_PATH="$work/prefix/lib:$work/prefix/lib64:${LD_LIBRARY_PATH:-}" \
  "$work/pkgconfig-consumer" "$work/data/scene.img" | grep -q 'samples = 42'
echo "installed package works through find_package and pkg-config"
