#!/usr/bin/env bash
# How many headers per second `varnholt check` gets through: a tree of 2000
# headers (the corpus's, or the sample data's without it, each beside its data
# file) checked whole, against the floor of reading the same files with cat.
# Medians of five runs. Builds the command in Release into build-bench/
# (preset "bench") unless VARNHOLT_BUILD_DIR names a build folder configured
# already.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build_dir="${VARNHOLT_BUILD_DIR:-build-bench}"
if [ "$build_dir" = build-bench ] && [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake --preset bench >/dev/null
fi
cmake --build "$build_dir" --target varnholt_cli >/dev/null
varnholt="$build_dir/tools/varnholt"
source_dir="${VARNHOLT_CORPUS_DIR:-../shared/corpus}"
[ -d "$source_dir" ] || source_dir=examples/data

tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
copies=0
while ((copies < 2000)); do
  while IFS= read -r -d '' header; do
    ((copies < 2000)) || break
    dir="$tree/$copies"
    mkdir -p "$dir"
    cp "$header" "$dir/"
    # Its data file only as a sparse file of the same size: check reads sizes.
    stem="${header%.*}"
    for data in "$stem" "$stem".*; do
      [ -f "$data" ] && [ "$data" != "$header" ] && truncate -s "$(stat -c %s "$data")" "$dir/$(basename "$data")"
    done
    copies=$((copies + 1))
  done < <(find "$source_dir" -name '*.hdr' -print0)
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }' 
}
check=$(for _ in 1 2 3 4 5; do seconds "$varnholt" check "$tree"; done | median)
floor=$(for _ in 1 2 3 4 5; do seconds find "$tree" -name '*.hdr' -exec cat {} +; done | median)
awk -v n="$copies" -v c="$check" -v f="$floor" 'BEGIN {
  printf "check: %d headers in %.3f s, %.0f headers per second; %.1f x the time of reading them with cat\n",
    n, c, n / c, c / f }' 
