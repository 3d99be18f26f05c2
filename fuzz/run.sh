#!/usr/bin/env bash
# Replays the seeds and saved regressions through every fuzz target of a
# VARNHOLT_FUZZ build, then fuzzes each target for a bounded time.
# Usage: fuzz/run.sh BUILD_DIR CORPUS_DIR SECONDS_PER_TARGET
# An input that fails is saved as BUILD_DIR/fuzz/artifacts/TARGET-crash-*;
# copy it into fuzz/regressions/TARGET/ once fixed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "$1" && pwd)"
corpus="$2"
seconds="$3"

# The targets write their files into a scratch directory below TMPDIR: one
# of this run's own, in memory where possible (the header writer's syncs then
# cost nothing), removed at the end even when a target stopped on a find.
scratch_parent=/tmp
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch_parent=/dev/shm; fi
TMPDIR="$(mktemp -d "$scratch_parent/varnholt_fuzz_run.XXXXXX")"
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT

seeds="$build/fuzz/seeds"
"$here/make_seeds.sh" "$corpus" "$seeds"
mkdir -p "$build/fuzz/artifacts"

# The seed directories of each target, besides its regressions.
seeds_of() {
  case "$1" in
    spectral_path_fuzzer | gdal_plugin_fuzzer) echo "$seeds/spectral" ;;
    *_import_fuzzer) echo "$seeds/import" ;;
    number_parsing_fuzzer | number_forms_fuzzer | csv_spectra_fuzzer | target_table_fuzzer) ;;
    *) echo "$seeds/header" ;;
  esac
}

for binary in "$build"/fuzz/*_fuzzer; do
  target="$(basename "$binary")"
  work="$build/fuzz/work/$target"
  mkdir -p "$work"
  flags=(-dict="$here/envi_header.dict" -max_len=65536 -timeout=20 -rss_limit_mb=2560
         -artifact_prefix="$build/fuzz/artifacts/$target-" -print_final_stats=1)
  echo "fuzz: $target replays its seeds and regressions"
  "$binary" "${flags[@]}" -runs=0 $(seeds_of "$target") "$here/regressions/$target" 2>&1 | tail -n 3
  echo "fuzz: $target for ${seconds}s"
  "$binary" "${flags[@]}" -max_total_time="$seconds" "$work" $(seeds_of "$target") \
    "$here/regressions/$target" >"$build/fuzz/$target.log" 2>&1 || {
    tail -n 60 "$build/fuzz/$target.log"
    echo "fuzz: $target failed; input saved under $build/fuzz/artifacts/" >&2
    exit 1
  }
  grep -E '^(Done|stat::number_of_executed_units|#[0-9]+ +DONE)' "$build/fuzz/$target.log" || true
done
