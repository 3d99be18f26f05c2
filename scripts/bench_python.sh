#!/usr/bin/env bash
# Builds the Python package in Release (preset "bench", into build-bench/)
# and prints the ratios of its calls to Spectral Python's and to the floor of
# a spectrum read, measured in one run (bench/python/bench_python.py). The
# scratch files (a 16 MB library among them) go to build-bench/python-bench/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=build-bench
cmake --preset bench >/dev/null
cmake --build "$build" --parallel 4 --target varnholt_python >/dev/null
PYTHONPATH="$build/python" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 bench/python/bench_python.py \
  "$build/python-bench"
