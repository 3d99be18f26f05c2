#!/usr/bin/env bash
# Builds the fuzz targets' seed directories from the corpus of real ENVI
# files: OUT/header/ holds every header as it is, OUT/spectral/ every header
# that has a data file beside it, followed by a NUL byte and the first 64 KiB
# of that data file (the input layout of spectral_path_fuzzer), OUT/import/
# the spectrum files of foreign formats (USGS, ECOSTRESS, SVC, PSR).
# Usage: make_seeds.sh CORPUS_DIR OUT_DIR. A missing corpus gives empty seed
# directories, so the replay tests then run the saved regressions alone.
set -euo pipefail
corpus="$1"
out="$2"
rm -rf "$out"
mkdir -p "$out/header" "$out/spectral" "$out/import"
[ -d "$corpus" ] || exit 0

for folder in pycoal/usgs_splib07/ASCIIdata pycoal/ASTER spectrolab/svc spectrolab/psr; do
  [ -d "$corpus/$folder" ] || continue
  find "$corpus/$folder" -type f -exec cp {} "$out/import/" \;
done

n=0
while IFS= read -r -d '' header; do
  n=$((n + 1))
  name="$(printf '%03d' "$n")_$(basename "$header")"
  cp "$header" "$out/header/$name"
  stem="${header%.hdr}"
  for data in "$stem" "$stem".*; do
    [ -f "$data" ] && [ "$data" != "$header" ] || continue
    { cat "$header"; printf '\0'; head -c 65536 "$data"; } >"$out/spectral/$name"
    break
  done
done < <(find "$corpus" -type f -name '*.hdr' -print0 | sort -z)
