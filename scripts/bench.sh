#!/usr/bin/env bash
# Builds the benchmarks and the command in Release into build-bench/ (preset
# "bench"), runs them and prints the ratios to the baselines measured in the
# same run: medians of repetitions run interleaved, so that a busy moment of
# the machine hits all alike. Extra arguments go to the benchmark program
# (e.g. --benchmark_filter=header_read) and skip the programs with a plain
# routine in place.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=build-bench
plain_routines=(list_split ten_digits)
cmake --preset bench >/dev/null
cmake --build "$build" --parallel --target all "${plain_routines[@]/#/varnholt_bench_plain_}" >/dev/null
run() {
  local program=$1 out=$2
  shift 2
  "$build/bench/$program" --benchmark_repetitions="${VARNHOLT_BENCH_REPETITIONS:-5}" \
    --benchmark_min_time="${VARNHOLT_BENCH_MIN_TIME:-0.2}" --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true \
    --benchmark_out="$build/$out.json" --benchmark_out_format=json "$@" >"$build/$out.txt" 2>&1 || {
    cat "$build/$out.txt" >&2
    exit 1
  }
}
run varnholt_bench bench "$@"
# The library with one tuned routine replaced by its plain way: the header
# read and the rewrite against their baselines, and the routine on its own.
variants=()
if (($# == 0)); then
  for routine in "${plain_routines[@]}"; do
    run "varnholt_bench_plain_$routine" "plain_$routine" \
      --benchmark_filter='^(header_read/(varnholt|floor)/(1000|10000|100000)|rewrite/(varnholt_no_sync|read)|tuned/)'
    variants+=("plain_$routine=$build/plain_$routine.json")
  done
fi
/usr/bin/python3 bench/ratios.py "$build/bench.json" "${variants[@]}"
# The command's check over a tree of headers, in headers per second.
if (($# == 0)); then VARNHOLT_BUILD_DIR="$build" bench/check_speed.sh; fi
