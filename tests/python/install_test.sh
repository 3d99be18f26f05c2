#!/usr/bin/env bash
# Runs the README's Python example (examples/read_library.py) against the
# package as a user gets it, in a scratch directory holding a copy of the
# sample data:
#   build        the build tree's package (PYTHONPATH=BUILD/python)
#   cmake        `cmake --install` of the python component into a prefix, with
#                PYTHONPATH=<prefix>/lib/python3/dist-packages
#   pip          `pip install --no-build-isolation --no-index` of a copy of
#                the source, in a virtual environment made by PYTHON -m venv
#                --system-site-packages; the same install gives the varnholt
#                command in the environment's bin/, its manual pages beside
# Usage: install_test.sh MODE PYTHON SOURCE_DIR BUILD_DIR WORK_DIR
set -euo pipefail
mode=$1 python=$2 source=$3 build=$4 work=$5
rm -rf "$work"
mkdir -p "$work/run/examples"
cp -r "$source/examples/data" "$work/run/examples/data"
export PYTHONDONTWRITEBYTECODE=1

case "$mode" in
  build)
    interpreter=$python
    export PYTHONPATH="$build/python"
    ;;
  cmake)
    cmake --install "$build" --prefix "$work/prefix" --component python >/dev/null
    interpreter=$python
    export PYTHONPATH="$work/prefix/lib/python3/dist-packages"
    ;;
  pip)
    mkdir "$work/source"
    tar -C "$source" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$work/source" -xf -
    "$python" -m venv --system-site-packages "$work/venv"
    (cd "$work/source" &&
      "$work/venv/bin/pip" install --no-build-isolation --no-index --quiet . >"$work/pip.log" 2>&1) || {
      cat "$work/pip.log" >&2
      exit 1
    }
    interpreter="$work/venv/bin/python"
    unset PYTHONPATH
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac

cd "$work/run"
# The package imported must be the one this mode installed.
location=$("$interpreter" -c 'import varnholt; print(varnholt.__file__)')
case "$mode:$location" in
  build:"$build"/python/* | cmake:"$work"/prefix/* | pip:"$work"/venv/*) ;;
  *)
    echo "imported varnholt from $location" >&2
    exit 1
    ;;
esac
if [ "$mode" = pip ]; then
  [ -x "$work/venv/bin/varnholt" ] || {
    echo "pip installed no varnholt command into $work/venv/bin" >&2
    exit 1
  }
  env -u LD_LIBRARY_PATH "$work/venv/bin/varnholt" list examples/data/surfaces.sli |
    tail -n 1 | grep -q ': 12 spectra of '
  # man finds the pages of a directory on PATH in ../share/man.
  page=$(env -u MANPATH PATH="$work/venv/bin:$PATH" man -w varnholt-plot)
  [ "$page" = "$work/venv/share/man/man1/varnholt-plot.1.gz" ] || {
    echo "man varnholt-plot finds '$page'" >&2
    exit 1
  }
fi
output=$("$interpreter" "$source/examples/read_library.py")
echo "$output"
grep -q '^12 spectra: Green grass, Dry grass, ' <<<"$output"
grep -q '^Kaolinite: maximum 0\.8496 at 974 Nanometers$' <<<"$output"
grep -q '^band names: Red, Green, Near infrared$' <<<"$output"
grep -q '^band names = {$' build/python-example/scene.hdr
grep -q '^map info = {UTM, 1.000, 1.000, 500000.000' build/python-example/scene.hdr
