#!/usr/bin/env bash
# Builds and runs a consumer of the installed library, through find_package
# and through pkg-config, for two installs:
#  1. this build installed with --prefix into a scratch directory; its
#     installed command runs without LD_LIBRARY_PATH, its RUNPATH naming
#     the library directory relative to its own ($ORIGIN/../lib);
#     The installed GDAL plugin opens the sample library in gdalinfo through
#     GDAL_DRIVER_PATH;
#  2. the library configured afresh as Debian installs it (prefix /usr,
#     libdir lib/MULTIARCH) and installed with DESTDIR into a staging tree.
# Every project is configured with this build's generator, build program and
# compiler.
# Usage: run.sh BUILD_DIR CONFIG WORK_DIR SOURCE_DIR GENERATOR MAKE_PROGRAM CXX MULTIARCH
set -euo pipefail
build_dir=$1 config=$2 work=$3 source_dir=$4 generator=$5 make_program=$6 cxx=$7 multiarch=$8
# shellcheck source=consume.sh
source "$(dirname "${BASH_SOURCE[0]}")/consume.sh"
consumer_init

# 1. This build, installed with --prefix.
quiet cmake --install "$build_dir" --config "$config" --prefix "$work/prefix"
pc_dir=$(dirname "$(find "$work/prefix" -name varnholt.pc)")
consume prefix "$pc_dir" "$work/prefix"
if [ -x "$work/prefix/bin/varnholt" ]; then
  quiet env -u LD_LIBRARY_PATH "$work/prefix/bin/varnholt" --version
  runpath=$(objdump -p "$work/prefix/bin/varnholt" | awk '$1 == "RUNPATH" { print $2 }')
  expected="\$ORIGIN/$(realpath --relative-to="$work/prefix/bin" "$(dirname "$pc_dir")")"
  if [ "$runpath" != "$expected" ]; then
    echo "the installed command's RUNPATH is '$runpath', not $expected"
    exit 1
  fi
fi

# (Not for a sanitizer build's plugin, which GDAL's uninstrumented gdalinfo
# cannot load.)
plugin=$(find "$work/prefix" -name gdal_ENVISLI.so)
if [ -n "$plugin" ] && command -v gdalinfo >/dev/null && ! nm -D "$plugin" | grep -q __asan_init; then
  shown=$(env GDAL_DRIVER_PATH="$(dirname "$plugin")" gdalinfo "$source_dir/examples/data/surfaces.sli")
  if ! grep -q '^Driver: ENVISLI/' <<<"$shown"; then
    echo "gdalinfo did not open the sample library through the installed plugin $plugin:"
    echo "$shown"
    exit 1
  fi
fi

# 2. A Debian-style install staged with DESTDIR; a quick unoptimised build of
# the library alone.
configure "$source_dir" "$work/multiarch-build" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_INSTALL_LIBDIR="lib/$multiarch" -DVARNHOLT_BUILD_TESTS=OFF \
  -DVARNHOLT_BUILD_TOOLS=OFF -DVARNHOLT_BUILD_BENCHMARKS=OFF -DVARNHOLT_BUILD_EXAMPLES=OFF \
  -DVARNHOLT_BUILD_PYTHON=OFF -DVARNHOLT_BUILD_GDAL_PLUGIN=OFF
quiet cmake --build "$work/multiarch-build" --config Debug --parallel 2
DESTDIR="$work/stage" quiet cmake --install "$work/multiarch-build" --config Debug
pc_dir="$work/stage/usr/lib/$multiarch/pkgconfig"
outside=$(find "$work/stage" -mindepth 1 -maxdepth 1 ! -name usr)
if [ -n "$outside" ] || [ ! -e "$pc_dir/varnholt.pc" ]; then
  echo "the staged install is not laid out as /usr with lib/$multiarch:"
  find "$work/stage"
  exit 1
fi
consume multiarch "$pc_dir" "$work/stage/usr" "$work/stage"
echo "installed package works through find_package and pkg-config, with --prefix and in a multiarch DESTDIR stage"
