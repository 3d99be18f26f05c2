#!/usr/bin/env python3
"""Identification speed, ratios measured in one run:

- classifying a 512 x 512 x 224 float32 image in memory against 1 000
  library spectra by angle on one thread (varnholt.classify_array, threads=1)
  against Spectral Python's spectral_angles plus argmin on the same arrays,
  and against numpy's own blocked product (OpenBLAS) of the normalised arrays
  plus argmax, the floor a matrix product sets;
- the same classification at 2, 4 and all cores against one thread;
- matching one spectrum against 100 000 library spectra of 224 bands
  (SpectralLibrary.match) against reading the library's data once
  (SpectralLibrary.to_numpy).

Run with OPENBLAS_NUM_THREADS=1 so that numpy uses one thread.
Usage: identify_bench.py [SCRATCH_DIR]
Each method runs in turn on each block of 64 lines, the totals compared;
VARNHOLT_BENCH_ROUNDS (default 3) rounds of the match, the median taken;
VARNHOLT_BENCH_LINES (default 512) lines of the image."""

import os
import statistics
import sys
import tempfile
import time

import numpy as np

import varnholt

ROUNDS = int(os.environ.get("VARNHOLT_BENCH_ROUNDS", "3"))
LINES = int(os.environ.get("VARNHOLT_BENCH_LINES", "512"))
BANDS = 224


def median_time(fn, rounds=ROUNDS):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def write_library(scratch, name, count, rng):
    wavelengths = np.linspace(400.0, 2500.0, BANDS)
    base = np.cumsum(rng.normal(size=(count, BANDS)), axis=1) * 0.01
    spectra = (0.3 + 0.2 * np.sin(base) + 0.1 * rng.random((count, 1))).astype(np.float32)
    path = os.path.join(scratch, name)
    varnholt.write_library(path, spectra, ["s%d" % i for i in range(count)], wavelengths,
                           "Nanometers", force=True)
    return path, spectra.astype(np.float64)


def classification(scratch):
    import spectral
    rng = np.random.default_rng(1)
    path, spectra = write_library(scratch, "thousand.sli", 1000, rng)
    library = varnholt.SpectralLibrary(path)
    picks = rng.integers(0, 1000, (LINES, 512))
    cube = (spectra[picks] * rng.uniform(0.5, 1.5, (LINES, 512, 1))
            + rng.normal(scale=1e-3, size=(LINES, 512, BANDS))).astype(np.float32)

    # Each method in turn on each block of 64 lines, so that a busy moment of
    # the machine hits all of them alike; the totals over the blocks compare.
    unit = spectra / np.linalg.norm(spectra, axis=1, keepdims=True)

    def theirs(block):
        return np.argmin(spectral.spectral_angles(block, spectra), axis=2)

    def blas(block):
        pixels = block.reshape(-1, BANDS).astype(np.float64)
        pixels /= np.linalg.norm(pixels, axis=1, keepdims=True)
        return np.argmax(pixels @ unit.T, axis=1)

    counts = sorted({1, 2, 4, os.cpu_count()})
    totals = {name: 0.0 for name in ["spectral", "blas"] + counts}
    agree = 0
    for first in range(0, LINES, 64):
        block = cube[first:first + 64]
        for threads in counts:
            totals[threads] += median_time(
                lambda: varnholt.classify_array(block, library, threads=threads), rounds=1)
        start = time.perf_counter()
        reference = theirs(block)
        totals["spectral"] += time.perf_counter() - start
        totals["blas"] += median_time(lambda: blas(block), rounds=1)
        classes, _ = varnholt.classify_array(block, library, threads=0)
        agree += int(np.sum(classes - 1 == reference))
    one = totals[1]
    print("classify %d x 512 x %d float32 against 1000 spectra by angle, one thread: varnholt "
          "%.2f s, Spectral Python's spectral_angles + argmin %.2f s (varnholt %.1fx faster), "
          "numpy's OpenBLAS product + argmax %.2f s (varnholt %.2fx its time)"
          % (LINES, BANDS, one, totals["spectral"], totals["spectral"] / one, totals["blas"],
             one / totals["blas"]))
    print("  classes equal to Spectral Python's on %d of %d pixels" % (agree, LINES * 512))
    print("  speed-up over one thread: " + ", ".join(
        "%d threads %.2fx" % (t, one / totals[t]) for t in counts if t > 1))


def matching(scratch):
    rng = np.random.default_rng(2)
    path, spectra = write_library(scratch, "hundred_thousand.sli", 100000, rng)
    library = varnholt.SpectralLibrary(path)
    query = spectra[12345] * 1.7
    best = library.match(query, top=1)
    assert best[0][0] == "s12345", best
    t_match = median_time(lambda: library.match(query, top=10))
    t_read = median_time(lambda: varnholt.SpectralLibrary(path).to_numpy())
    print("match one spectrum against 100000 spectra of %d bands: %.3f s, reading the "
          "library's data once %.3f s (match %.2fx of it)"
          % (BANDS, t_match, t_read, t_match / t_read))


def main():
    scratch = sys.argv[1] if len(sys.argv) > 1 else None
    with tempfile.TemporaryDirectory(dir=scratch) as directory:
        classification(directory)
        matching(directory)


if __name__ == "__main__":
    main()
