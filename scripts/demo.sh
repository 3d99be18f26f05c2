#!/usr/bin/env bash
# The library's main job on the bundled sample library, in one command:
# installs the Debian packages the build needs (only those missing), builds
# the library and the varnholt command (and the Python package when pybind11
# is installed) into build-demo/ (CMake preset "demo": no tests, no
# benchmarks, no optimisation), then runs the command on examples/data/ and
# writes what it makes to build-demo/demo/. Safe to run again: build-demo/demo/
# is made afresh each time. scripts/test.sh sets up everything else.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/setup.sh --build-packages-only

build_dir=build-demo
[ -f "$build_dir/CMakeCache.txt" ] || cmake --preset demo >/dev/null
targets=(varnholt_cli)
if grep -q '^VARNHOLT_BUILD_PYTHON:BOOL=ON$' "$build_dir/CMakeCache.txt"; then
  targets+=(varnholt_python)
fi
echo "demo.sh: building ${targets[*]} into $build_dir/"
cmake --build "$build_dir" --parallel --target "${targets[@]}" >"$build_dir/demo-build.log" 2>&1 || {
  cat "$build_dir/demo-build.log" >&2
  exit 1
}

varnholt="$build_dir/tools/varnholt"
demo="$build_dir/demo"
data=examples/data
library="$data/surfaces.sli"
rm -rf "$demo"
mkdir -p "$demo"

bold="" plain=""
if [ -t 1 ]; then bold=$'\e[1m' plain=$'\e[0m'; fi
heading() { printf '\n%s== %s%s\n' "$bold" "$1" "$plain"; }
# Shows a command as a user would type it.
show() {
  local shown="varnholt" arg
  for arg in "${@:2}"; do
    if [[ "$arg" =~ [[:space:]] ]]; then shown+=" \"$arg\""; else shown+=" $arg"; fi
  done
  printf '%s$ %s%s\n' "$bold" "$shown" "$plain"
}
run() { show "$@"; "$@"; }

heading "The header of the sample spectral library"
run "$varnholt" header "$library"

heading "Its spectra"
run "$varnholt" list "$library"

heading "One spectrum by name (middle rows left out here; all of them in $demo/kaolinite.csv)"
show "$varnholt" spectrum "$library" --name Kaolinite
spectrum="$("$varnholt" spectrum "$library" --name Kaolinite)"
head -n 7 <<<"$spectrum"
echo "                    ... $(($(wc -l <<<"$spectrum") - 9)) more rows ..."
tail -n 2 <<<"$spectrum"
"$varnholt" spectrum "$library" --name Kaolinite --csv >"$demo/kaolinite.csv"
"$varnholt" spectrum "$data/surfaces_be.sli" --name Kaolinite --csv >"$demo/kaolinite_be.csv"
if cmp -s "$demo/kaolinite.csv" "$demo/kaolinite_be.csv"; then
  echo "(the big-endian copy, $data/surfaces_be.sli, gives the same values)"
else
  echo "the big-endian copy gives other values" >&2
  exit 1
fi

heading "Every spectrum as one CSV table (first rows and columns shown; all in $demo/surfaces.csv)"
run "$varnholt" export "$library" -o "$demo/surfaces.csv"
head -n 3 "$demo/surfaces.csv" | cut -d, -f1-4

heading "The spectrum of one pixel of the sample image"
run "$varnholt" pixel "$data/scene.img" --x 1 --y 2

heading "A plot of six spectra, as SVG and as PNG"
run "$varnholt" plot "$library" --name "Green grass" --name "Dry grass" --name Kaolinite \
  --name Hematite --name "Clear water" --name Snow -o "$demo/spectra.svg"
run "$varnholt" plot "$library" --name "Green grass" --name "Dry grass" --name Kaolinite \
  --name Hematite --name "Clear water" --name Snow -o "$demo/spectra.png"

heading "Checking headers: the sample data, and an untidy header written to $demo/"
run "$varnholt" check "$data"
printf 'x' >"$demo/untidy.img"
cat >"$demo/untidy.hdr" <<'HDR'
ENVI
descirption = {an untidy header}
SAMPLES = 4
lines = 3
bands = 1
data type = 2
interleave = bsq
Byte Order = 1
wavelength = {450, 550}
HDR
printf '%s$ cat %s%s\n' "$bold" "$demo/untidy.hdr" "$plain"
cat "$demo/untidy.hdr"
show "$varnholt" check "$demo/untidy.hdr"
"$varnholt" check "$demo/untidy.hdr" || echo "(exit status $?: the header has errors)"

heading "A header rewrite, on a copy of the sample image in $demo/"
cp "$data/scene.img" "$data/scene.hdr" "$demo/"
run "$varnholt" set "$demo/scene.img" "band names=Red,Green,NIR" "wavelength units=Nanometers" \
  "wavelength=650,550,830"
show "$varnholt" header "$demo/scene.img"
"$varnholt" header "$demo/scene.img" | grep -E '^(band names|wavelength)'
printf '%s$ diff -u %s %s%s\n' "$bold" "$data/scene.hdr" "$demo/scene.hdr" "$plain"
diff -u "$data/scene.hdr" "$demo/scene.hdr" || true
echo "(a key the header lacks is added; --dry-run shows the change and writes nothing)"
run "$varnholt" set "$demo/scene.img" "byte order=1" --dry-run

heading "A spectral library made from a CSV table of field spectra"
cat >"$demo/field_spectra.csv" <<'CSV'
wavelength,Lawn,Gravel path,"Pond, north shore"
450,0.041,0.112,0.052
550,0.118,0.139,0.061
650,0.052,0.161,0.043
750,0.452,0.178,0.031
850,0.486,0.190,0.024
1650,0.281,0.243,0.008
2200,0.142,0.231,0.004
CSV
printf '%s$ cat %s%s\n' "$bold" "$demo/field_spectra.csv" "$plain"
cat "$demo/field_spectra.csv"
run "$varnholt" make-library "$demo/field.sli" --csv "$demo/field_spectra.csv" \
  --rename "Pond, north shore=Pond (north shore)" --units Nanometers \
  --description "Field spectra, demo"
run "$varnholt" list "$demo/field.sli"
echo "(a name holding a comma cannot be read back from 'spectra names', hence the --rename)"
run "$varnholt" export "$demo/field.sli" --long -o "$demo/field_long.csv"
"$varnholt" make-library "$demo/field_again.sli" --csv "$demo/field_long.csv" \
  --units Nanometers --description "Field spectra, demo" >/dev/null
if cmp -s "$demo/field.sli" "$demo/field_again.sli"; then
  echo "(made again from that export, the library has the same data file byte for byte)"
else
  echo "the library made again from its export differs" >&2
  exit 1
fi

heading "The sample library resampled to six Sentinel-2-like bands"
printf 'wavelength_nm,fwhm_nm\n490,65\n560,35\n665,30\n842,115\n1610,90\n2190,180\n' \
  >"$demo/s2.csv"
printf '%s$ cat %s%s\n' "$bold" "$demo/s2.csv" "$plain"
cat "$demo/s2.csv"
run "$varnholt" resample "$library" "$demo/surfaces_s2.sli" --bands "$demo/s2.csv"
run "$varnholt" spectrum "$demo/surfaces_s2.sli" --name "Green grass"

heading "Identifying materials: which library spectrum each pixel of the sample image is"
run "$varnholt" match "$library" --pixel "$data/scene.img" --x 0 --y 0 --top 3
run "$varnholt" classify "$data/scene.img" "$library" -o "$demo/classes.img" \
  --scores "$demo/angles.img" --png "$demo/classes.png"
echo "(the class map as a PNG with a legend of class names and colours: $demo/classes.png)"

if [ -d "$build_dir/python/varnholt" ]; then
  heading "The same library from Python (the package built into $build_dir/python)"
  script='import varnholt
library = varnholt.SpectralLibrary("examples/data/surfaces.sli")
kaolinite = library["Kaolinite"]
print(len(library), "spectra; Kaolinite peaks at", library.wavelengths[kaolinite.argmax()], library.wavelength_units)'
  printf '%s$ PYTHONPATH=%s /usr/bin/python3 -c %s%s\n' "$bold" "$build_dir/python" "'...'" "$plain"
  sed 's/^/    /' <<<"$script"
  PYTHONPATH="$build_dir/python" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c "$script"
fi

heading "Done"
echo "Open $demo/spectra.svg (or spectra.png) in a browser or image viewer to see the plot,"
echo "and $demo/classes.png for the class map of the sample image."
