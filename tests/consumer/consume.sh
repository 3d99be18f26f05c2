# Functions that build the consumer project beside this file (main.cpp,
# CMakeLists.txt) against an installed library, through find_package and
# through pkg-config, and run it. Sourced by run.sh and system.sh after they
# set `work` (a scratch directory), `generator`, `make_program` and `cxx`.
consumer_source=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Makes the scratch directory afresh, with a data file and its header.
consumer_init() {
  rm -rf "$work"
  mkdir -p "$work/data"
  printf 'ENVI\nsamples = 42\n' >"$work/data/scene.hdr"
  printf 'x' >"$work/data/scene.img"
}

# Runs a command with its output in a log, shown only when it fails.
quiet() {
  local log="$work/step.log"
  if ! "$@" >"$log" 2>&1; then
    echo "failed: $*"
    cat "$log"
    return 1
  fi
}

# configure SOURCE BUILD ARGS...: with the generator, build program and compiler given.
configure() {
  quiet cmake -S "$1" -B "$2" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make_program" \
    -DCMAKE_CXX_COMPILER="$cxx" "${@:3}"
}

# check_consumer PROGRAM [LIBDIR]: runs it (LIBDIR on the loader path) on the data file.
check_consumer() {
  local program=$1 libdir=${2:-} output
  if [ -n "$libdir" ]; then
    output=$(LD_LIBRARY_PATH="$libdir" "$program" "$work/data/scene.img")
  else
    output=$("$program" "$work/data/scene.img")
  fi
  if [[ "$output" != *"samples = 42"* ]]; then
    echo "$program printed '$output'"
    return 1
  fi
}

# consume NAME PC_DIR [PREFIX [SYSROOT]]: builds and runs both consumers
# against the install whose pkg-config file is in PC_DIR, found by CMake in
# PREFIX (else in the system's places) and staged in SYSROOT if given. The
# consumers of the shared library must not need GDAL's development files, so
# GDAL is kept out of their find_package and pkg-config.
consume() {
  local name=$1 pc_dir=$2 prefix=${3:-} sysroot=${4:-} flags
  local libdir run_libdir=""
  libdir=$(dirname "$pc_dir")
  local cmake_args=(-DCMAKE_BUILD_TYPE=Release)
  # The pkg-config file names the final place; a stage is reached through
  # the sysroot.
  local pkg_config=(env PKG_CONFIG_LIBDIR="$pc_dir" PKG_CONFIG_SYSROOT_DIR="$sysroot" pkg-config)
  if [ -n "$prefix" ]; then
    cmake_args+=(-DCMAKE_PREFIX_PATH="$prefix")
    run_libdir=$libdir
  fi
  if [ -e "$libdir/libvarnholt.a" ] && [ ! -e "$libdir/libvarnholt.so" ]; then
    # A static library needs GDAL from its consumer.
    pkg_config=(env PKG_CONFIG_PATH="$pc_dir" PKG_CONFIG_SYSROOT_DIR="$sysroot" pkg-config --static)
  else
    cmake_args+=(-DCMAKE_DISABLE_FIND_PACKAGE_GDAL=ON)
  fi

  configure "$consumer_source" "$work/$name-cmake" "${cmake_args[@]}"
  quiet cmake --build "$work/$name-cmake" --config Release
  check_consumer "$(find "$work/$name-cmake" -type f -name consumer -perm -u+x)" "$run_libdir"

  flags=$("${pkg_config[@]}" --cflags --libs varnholt)
  if [[ "${pkg_config[*]}" != *--static* && "$flags" == *gdal* ]]; then
    echo "pkg-config names GDAL for the shared library: $flags"
    return 1
  fi
  # shellcheck disable=SC2086
  quiet "$cxx" -std=c++17 "$consumer_source/main.cpp" $flags -o "$work/$name-pkgconfig-consumer"
  check_consumer "$work/$name-pkgconfig-consumer" "$run_libdir"
}
