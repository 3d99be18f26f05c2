#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing), then
# configures and builds into build/. Safe to run again: with everything in
# place it only rebuilds what changed.
# With --packages-only it stops after the packages (scripts/package.sh uses
# it); --build-packages-only installs only those the library and the command
# need to build, and stops (scripts/demo.sh). Other arguments go to the first
# CMake configure.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
packages_only="" build_packages_only=""
case "${1:-}" in
  --packages-only) packages_only=yes && shift ;;
  --build-packages-only) build_packages_only=yes && shift ;;
esac

# What building the library and the command needs (scripts/demo.sh installs
# only these).
build_packages=(cmake ninja-build g++ pkg-config libgdal-dev libcli11-dev nlohmann-json3-dev
                librsvg2-dev)
if [ -n "$build_packages_only" ]; then
  exec scripts/install_missing.sh scripts/setup.sh "${build_packages[@]}"
fi
# What the Python module, the test suite and the benchmarks need besides
# (binutils: nm and objdump for the exported-symbol test; man-db: the manual
# pages' test; nginx-light: the web server of the remote-read tests; pybind11
# and the Python packages: the Python module, its tests and the pip install
# in a virtual environment; gdal-bin and python3-rasterio: GDAL's programs
# and rasterio, which the GDAL plugin's tests run; python3-scipy: the
# resampler's sparse matrix in Python; libopenblas0-pthread: the BLAS numpy
# uses in the resampling benchmark's baseline; python3-xarray, python3-zarr,
# python3-fsspec, python3-aiohttp, python3-dask and python3-distributed: the
# large-data tests, which open references and images as xarray and Dask
# arrays and run a local Dask cluster; python3-pandas: the metadata table
# as a DataFrame in the import tests).
test_packages=(binutils libgtest-dev libgmock-dev libbenchmark-dev libtinyxml2-dev locales man-db
               python3 python3-numpy python3-gdal python3-spectral nginx-light
               pybind11-dev python3-pybind11 python3-dev python3-pytest python3-setuptools
               python3-wheel python3-venv gdal-bin python3-rasterio python3-scipy
               libopenblas0-pthread python3-xarray python3-zarr python3-fsspec python3-aiohttp
               python3-dask python3-distributed python3-pandas)
# The tests of remote reads also run an S3-compatible server, the npm package
# s3rver, which the build installs into the build folder with npm. A node
# that came from elsewhere brings its own npm, and Debian's packages would
# conflict with it, so they are added only where there is no npm at all.
command -v npm >/dev/null || test_packages+=(nodejs npm)
scripts/install_missing.sh scripts/setup.sh "${build_packages[@]}" "${test_packages[@]}"

# A decimal-comma locale lets the tests prove that numbers are read and
# written the same way whatever locale the host application has set (they
# skip that case without it).
if ! grep -qi '^de_DE\.utf-\?8$' <<<"$(locale -a 2>/dev/null)" && command -v localedef >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || true
  elif command -v sudo >/dev/null; then
    sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || true
  fi
fi

[ -z "$packages_only" ] || exit 0

build_dir="${VARNHOLT_BUILD_DIR:-build}"
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
elif (($#)); then
  cmake "$build_dir" "$@" >/dev/null
fi
cmake --build "$build_dir" --parallel
