#!/usr/bin/env bash
# Builds and runs a consumer of the installed library, through find_package
# and through pkg-config, for two installs:
#  1. this build installed with --prefix into a scratch directory; its
#     installed command must run without LD_LIBRARY_PATH (RUNPATH);
#  2. the library configured afresh as Debian installs it (prefix /usr,
#     libdir lib/MULTIARCH) and installed with DESTDIR into a staging tree.
# Every project is configured with this build's generator, build program and
# compiler. The consumers of the shared library must not need GDAL's
# development files: GDAL is kept out of their find_package and pkg-config.
# Usage: run.sh BUILD_DIR CONFIG WORK_DIR SOURCE_DIR GENERATOR MAKE_PROGRAM CXX MULTIARCH
set -euo pipefail
build_dir=$1 config=$2 work=$3 source_dir=$4 generator=$5 make_program=$6 cxx=$7 multiarch=$8
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rm -rf "$work"
mkdir -p "$work/data"
printf 'ENVI\nsamples = 42\n' >"$work/data/scene.hdr"
printf 'x' >"$work/data/scene.img"

# Runs a command with its output in a log, shown only when it fails.
quiet() {
  local log="$work/step.log"
  if ! "$@" >"$log" 2>&1; then
    echo "failed: $*"
    cat "$log"
    return 1
  fi
}

configure() {
  quiet cmake -S "$1" -B "$2" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make_program" \
    -DCMAKE_CXX_COMPILER="$cxx" "${@:3}"
}

# Runs a consumer program with the library directory LIBDIR on the loader path.
check_consumer() {
  local program=$1 libdir=$2 output
  output=$(LD_LIBRARY_PATH="$libdir" "$program" "$work/data/scene.img")
  if [[ "$output" != *"samples = 42"* ]]; then
    echo "$program printed '$output'"
    return 1
  fi
}

# consume NAME PREFIX [SYSROOT]: builds both consumers against the install in
# PREFIX, staged in SYSROOT if given.
consume() {
  local name=$1 prefix=$2 sysroot=${3:-} pc_file pc_dir libdir flags
  pc_file=$(find "$prefix" -name varnholt.pc)
  pc_dir=$(dirname "$pc_file")
  libdir=$(dirname "$pc_dir")
  local cmake_args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix")
  # The file names the final place; a stage is reached through the sysroot.
  local pkg_config=(env PKG_CONFIG_SYSROOT_DIR="$sysroot" PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1
                    PKG_CONFIG_ALLOW_SYSTEM_LIBS=1 PKG_CONFIG_LIBDIR="$pc_dir" pkg-config)
  if [ ! -e "$libdir/libvarnholt.so" ] || [ -e "$libdir/libvarnholt.a" ]; then
    # A static library needs GDAL from its consumer.
    pkg_config=(env PKG_CONFIG_SYSROOT_DIR="$sysroot" PKG_CONFIG_PATH="$pc_dir" pkg-config --static)
  else
    cmake_args+=(-DCMAKE_DISABLE_FIND_PACKAGE_GDAL=ON)
  fi

  configure "$here" "$work/$name-cmake" "${cmake_args[@]}"
  quiet cmake --build "$work/$name-cmake" --config Release
  check_consumer "$(find "$work/$name-cmake" -type f -name consumer -perm -u+x)" "$libdir"

  flags=$("${pkg_config[@]}" --cflags --libs varnholt)
  if [[ "${pkg_config[*]}" != *--static* && "$flags" == *gdal* ]]; then
    echo "pkg-config names GDAL for the shared library: $flags"
    return 1
  fi
  # shellcheck disable=SC2086
  quiet "$cxx" -std=c++17 "$here/main.cpp" $flags -o "$work/$name-pkgconfig-consumer"
  check_consumer "$work/$name-pkgconfig-consumer" "$libdir"
}

# 1. This build, installed with --prefix.
quiet cmake --install "$build_dir" --config "$config" --prefix "$work/prefix"
consume prefix "$work/prefix"
if [ -x "$work/prefix/bin/varnholt" ]; then
  quiet env -u LD_LIBRARY_PATH "$work/prefix/bin/varnholt" --version
fi

# 2. A Debian-style install staged with DESTDIR; a quick unoptimised build of
# the library alone.
configure "$source_dir" "$work/multiarch-build" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_INSTALL_LIBDIR="lib/$multiarch" -DVARNHOLT_BUILD_TESTS=OFF \
  -DVARNHOLT_BUILD_TOOLS=OFF -DVARNHOLT_BUILD_BENCHMARKS=OFF -DVARNHOLT_BUILD_EXAMPLES=OFF
quiet cmake --build "$work/multiarch-build" --config Debug --parallel 2
DESTDIR="$work/stage" quiet cmake --install "$work/multiarch-build" --config Debug
outside=$(find "$work/stage" -mindepth 1 -maxdepth 1 ! -name usr)
if [ -n "$outside" ] || [ ! -e "$work/stage/usr/lib/$multiarch/pkgconfig/varnholt.pc" ]; then
  echo "the staged install is not laid out as /usr with lib/$multiarch:"
  find "$work/stage"
  exit 1
fi
consume multiarch "$work/stage/usr" "$work/stage"
echo "installed package works through find_package and pkg-config, with --prefix and in a multiarch DESTDIR stage"
