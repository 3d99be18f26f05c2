#!/usr/bin/env bash
# Identification speed against its baselines in one run (bench/python/identify_bench.py):
# numpy on one OpenBLAS thread, with the package of a Release build (build-bench/,
# preset "bench", unless VARNHOLT_BUILD_DIR names another).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${VARNHOLT_BUILD_DIR:-build-bench}"
if [ "$build" = build-bench ] && [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset bench >/dev/null
fi
cmake --build "$build" --target varnholt_python >/dev/null
OPENBLAS_NUM_THREADS=1 PYTHONPATH="$build/python" PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3 bench/python/identify_bench.py "$@"
