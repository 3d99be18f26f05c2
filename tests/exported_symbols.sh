#!/usr/bin/env bash
# The shared library exports the two public classes and nothing else.
set -euo pipefail
library=$1
others=$(nm -DC --defined-only "$library" |
  awk '$2 ~ /^[TWVDBRiu]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
  grep -v -E '^((typeinfo|typeinfo name|vtable) for )?(CImageHeaderInfo|CSLISpectral)\b|^(__bss_start|_edata|_end)$' || true)
if [ -n "$others" ]; then
  echo "unexpected exported symbols:"
  echo "$others"
  exit 1
fi
nm -DC --defined-only "$library" | grep -q 'CImageHeaderInfo::ReadImageHeaderInfo'
echo "only CImageHeaderInfo and CSLISpectral are exported"
