#!/usr/bin/env python3
"""Benchmarks of the Python package against Spectral Python, in one run.

Every ratio divides two medians measured in the same run, the calls of a
pair interleaved round by round so that a busy moment of the machine hits
both: the baseline's time over varnholt's ("times faster"), except for
lib[name], given as varnholt's time over the floor (lower is better).
Usage: bench_python.py [SCRATCH_DIR]"""

import os
import statistics
import sys
import tempfile
import time
import warnings

import numpy as np
import spectral.io.envi as envi

import varnholt

ROUNDS = int(os.environ.get("VARNHOLT_BENCH_ROUNDS", "7"))
ROUND_SECONDS = float(os.environ.get("VARNHOLT_BENCH_ROUND_SECONDS", "0.2"))


# How the per-band lists are laid out over lines, as real headers do it:
# each list on one line (AVIRIS-NG), ENVI's own seven numbers a line with
# band names one a line, or one item a line. Spectral Python's reader costs
# grow with the square of the line count; ours with the bytes.
LAYOUTS = {
    "lists on one line": lambda items, per_line: [", ".join(items)],
    "ENVI's layout": lambda items, per_line: [
        ", ".join(items[i:i + per_line]) for i in range(0, len(items), per_line)],
    "one item a line": lambda items, per_line: items,
}


def image_header(path, bands, layout):
    """An image header as hyperspectral sensors write them: per-band lists of
    wavelengths, widths, names and good-band flags."""
    wrap = LAYOUTS[layout]

    def braced(key, items, per_line):
        lines = wrap(items, per_line)
        return f"{key} = {{\n " + ",\n ".join(lines) + "}\n"

    wavelengths = [f"{v:.6f}" for v in np.linspace(380.0, 2510.0, bands)]
    with open(path, "w") as out:
        out.write("ENVI\ndescription = {benchmark image}\n")
        out.write(f"samples = 640\nlines = 480\nbands = {bands}\nheader offset = 0\n")
        out.write("file type = ENVI Standard\ndata type = 4\ninterleave = bil\nbyte order = 0\n")
        out.write("map info = {UTM, 1, 1, 500000, 5800000, 1, 1, 33, North, WGS-84}\n")
        out.write("wavelength units = Nanometers\n")
        out.write(braced("wavelength", wavelengths, 7))
        out.write(braced("fwhm", ["5.000000"] * bands, 7))
        out.write(braced("band names", [f"Band {i + 1}" for i in range(bands)], 1))
        out.write(braced("bbl", ["1"] * bands, 7))


def library(data_path, header_path, spectra, samples):
    rng = np.random.default_rng(1)
    rng.random((spectra, samples), dtype=np.float32).tofile(data_path)
    with open(header_path, "w") as out:
        out.write("ENVI\ndescription = {benchmark library}\n")
        out.write(f"samples = {samples}\nlines = {spectra}\nbands = 1\nheader offset = 0\n")
        out.write("file type = ENVI Spectral Library\ndata type = 4\ninterleave = bsq\n")
        out.write("byte order = 0\nwavelength units = Nanometers\n")
        out.write("wavelength = {\n " + ", ".join(f"{v:.4f}" for v in
                                                   np.linspace(400, 2500, samples)) + "}\n")
        out.write("spectra names = {\n " + ", ".join(f"Spectrum {i}" for i in range(spectra)) +
                  "}\n")


def per_call(function, seconds):
    """Seconds per call of `function`, from as many calls as fit `seconds`."""
    calls = 0
    begin = time.perf_counter()
    while True:
        function()
        calls += 1
        elapsed = time.perf_counter() - begin
        if elapsed >= seconds:
            return elapsed / calls


def compare(ours, baseline):
    """Medians of seconds per call of both, measured round by round."""
    ours(), baseline()  # warm the page cache and the interpreter
    times = {"ours": [], "baseline": []}
    for round_number in range(ROUNDS):
        pair = [("ours", ours), ("baseline", baseline)]
        if round_number % 2:
            pair.reverse()
        for name, function in pair:
            times[name].append(per_call(function, ROUND_SECONDS / 2))
    return statistics.median(times["ours"]), statistics.median(times["baseline"])


def shown(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


def main():
    scratch = sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp(prefix="varnholt-bench-")
    os.makedirs(scratch, exist_ok=True)
    warnings.simplefilter("ignore")
    rows = []

    for layout in LAYOUTS:
        for bands in (1000, 10000):
            header = os.path.join(scratch, f"image_{bands}.hdr")
            image_header(header, bands, layout)
            ours, theirs = compare(lambda: varnholt.read_header(header),
                                   lambda: envi.read_envi_header(header))
            goal = 50.0 if bands == 10000 else None
            rows.append((f"read_header, {bands} bands, {layout}", "SPy read_envi_header", ours,
                         theirs, theirs / ours, "faster", goal))

    data = os.path.join(scratch, "library.sli")
    header = os.path.join(scratch, "library.hdr")
    library(data, header, 2000, 2000)
    ours, theirs = compare(lambda: varnholt.SpectralLibrary(data).to_numpy(),
                           lambda: envi.open(header, data).spectra)
    rows.append(("SpectralLibrary(...).to_numpy(), 2000 x 2000 float32",
                 "SPy envi.open(...).spectra", ours, theirs, theirs / ours, "faster", 1.0))

    lib = varnholt.SpectralLibrary(data)
    name, index = "Spectrum 1234", 1234
    spectrum_bytes = lib.samples * 4
    descriptor = os.open(data, os.O_RDONLY)

    def floor():
        # What one spectrum costs at least: one header read, one read of its
        # bytes, their conversion.
        varnholt.read_header(data)
        raw = os.pread(descriptor, spectrum_bytes, index * spectrum_bytes)
        return np.frombuffer(raw, dtype="<f4").astype(np.float64)

    np.testing.assert_array_equal(lib[name], floor())
    ours, theirs = compare(lambda: lib[name], floor)
    os.close(descriptor)
    rows.append(("lib[name], 2000 spectra", "header read + spectrum read", ours, theirs,
                 ours / theirs, "of the floor", 1.5))

    print(f"{'benchmark':<58} {'varnholt':>10} {'baseline':>10}  {'ratio':<22} goal")
    for what, baseline, ours, theirs, ratio, sense, goal in rows:
        if goal is None:
            verdict = ""
        elif sense == "of the floor":
            verdict = f"<= {goal:g}x: {'met' if ratio <= goal else 'NOT met'}"
        else:
            verdict = f">= {goal:g}x: {'met' if ratio >= goal else 'NOT met'}"
        print(f"{what:<58} {shown(ours):>10} {shown(theirs):>10}  "
              f"{ratio:6.3g}x {sense:<14} {verdict}")
        print(f"  baseline: {baseline}")


if __name__ == "__main__":
    main()
