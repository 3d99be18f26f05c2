#!/usr/bin/env bash
# Builds the Debian packages (.deb) from a Release build in build-package/,
# configured as Debian installs software (prefix /usr, libdir
# lib/<multiarch>): the shared library, its development files, the varnholt
# command and the Python module (when pybind11 is there to build it). The
# packages land in build-package/packages/; install them with
#   apt-get install ./build-package/packages/*.deb
# Installs the Debian packages it needs first (only those missing).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# What the build needs, then dpkg-dev (dpkg-shlibdeps, dpkg-architecture) and
# file (CPack's look at the installed files).
scripts/setup.sh --packages-only
scripts/install_missing.sh scripts/package.sh dpkg-dev file

build=build-package
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_INSTALL_LIBDIR="lib/$multiarch" -DVARNHOLT_DEBIAN_DOCS=ON -DVARNHOLT_BUILD_TESTS=OFF \
  -DVARNHOLT_BUILD_BENCHMARKS=OFF -DVARNHOLT_BUILD_EXAMPLES=OFF "$@" >/dev/null
cmake --build "$build"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB -B "$PWD/packages" >/dev/null)
rm -rf "$build/packages/_CPack_Packages"
for deb in "$build"/packages/*.deb; do
  echo "$deb: $(dpkg-deb -f "$deb" Package Version Depends | paste -sd ' ')"
done
