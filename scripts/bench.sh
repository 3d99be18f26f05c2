#!/usr/bin/env bash
# Builds the benchmarks in Release into build-bench/ (preset "bench"), runs
# them and prints the ratios to the baselines measured in the same run:
# medians of repetitions run interleaved, so that a busy moment of the machine
# hits all alike. Extra arguments go to the benchmark program
# (e.g. --benchmark_filter=header_read).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=build-bench
cmake --preset bench >/dev/null
cmake --build "$build" --parallel >/dev/null
"$build/bench/varnholt_bench" --benchmark_repetitions="${VARNHOLT_BENCH_REPETITIONS:-5}" \
  --benchmark_min_time="${VARNHOLT_BENCH_MIN_TIME:-0.2}" --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true \
  --benchmark_out="$build/bench.json" --benchmark_out_format=json "$@" >"$build/bench.txt" 2>&1 || {
  cat "$build/bench.txt" >&2
  exit 1
}
python3 bench/ratios.py "$build/bench.json"
