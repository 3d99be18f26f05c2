#!/usr/bin/env bash
# The shared library exports the two public classes and nothing else, every
# one of them under the version node NODE, and its soname is SONAME.
# Usage: exported_symbols.sh LIBRARY NODE SONAME
set -euo pipefail
library=$1
node=$2
soname=$3
# Defined dynamic symbols, demangled, each with its version ("name@@NODE").
symbols=$(nm -DC --defined-only --with-symbol-versions "$library" |
  awk '$2 ~ /^[TWVDBRiu]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }')
others=$(grep -v -E '^((typeinfo|typeinfo name|vtable) for )?(CImageHeaderInfo|CSLISpectral)\b|^(__bss_start|_edata|_end)(@|$)' <<<"$symbols" || true)
if [ -n "$others" ]; then
  echo "unexpected exported symbols:"
  echo "$others"
  exit 1
fi
# What must be there, both forms of ReadSpecData among it.
for wanted in 'CImageHeaderInfo::ReadImageHeaderInfo\(char const\*\)' \
  'CSLISpectral::ReadSpecData\(char const\*, void\*, int, int, char const\*\)' \
  'CSLISpectral::ReadSpecData\(char const\*, void\*, unsigned (long|int), int, int, char const\*\)'; do
  if ! grep -qE "$wanted" <<<"$symbols"; then
    echo "missing exported symbol: $wanted"
    exit 1
  fi
done
unversioned=$(grep -v -F "@@$node" <<<"$symbols" || true)
if [ -n "$unversioned" ]; then
  echo "exported symbols outside the version node $node:"
  echo "$unversioned"
  exit 1
fi
actual_soname=$(objdump -p "$library" | awk '$1 == "SONAME" { print $2 }')
if [ "$actual_soname" != "$soname" ]; then
  echo "soname is '$actual_soname', not $soname"
  exit 1
fi
echo "only CImageHeaderInfo and CSLISpectral are exported, under $node, from $soname"
