#!/usr/bin/env python3
"""SpectralLibrary.to_numpy speed, ratios measured in one run on a library of
2000 x 2000 float32 samples (16 MB, in the page cache): dtype="stored"
against Spectral Python's .spectra of the same library, and the default
float64 against numpy.fromfile of the data file plus astype(float64).
A ratio of 1 is the same speed; above 1 varnholt is faster.
Usage: library_numpy_bench.py [SCRATCH_DIR]"""

import os
import statistics
import sys
import tempfile
import time

import numpy as np

import varnholt

ROUNDS = int(os.environ.get("VARNHOLT_BENCH_ROUNDS", "7"))


def median_time(fn):
    fn()  # warm the page cache
    times = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    import spectral.io.envi as envi
    scratch = sys.argv[1] if len(sys.argv) > 1 else None
    with tempfile.TemporaryDirectory(dir=scratch) as folder:
        path = os.path.join(folder, "big.sli")
        rng = np.random.default_rng(1)
        spectra = rng.random((2000, 2000), dtype=np.float32)
        varnholt.write_library(path, spectra, [f"s{i}" for i in range(2000)],
                               np.linspace(400, 2500, 2000), data_type=4)
        header = varnholt.SpectralLibrary(path).header_path
        lib = varnholt.SpectralLibrary(path)

        def fromfile_astype():
            return np.fromfile(path, dtype="<f4").reshape(2000, 2000).astype(np.float64)

        assert (lib.to_numpy("stored") == envi.open(header, path).spectra).all()
        assert (lib.to_numpy() == fromfile_astype()).all()
        stored = median_time(lambda: lib.to_numpy("stored"))
        theirs = median_time(lambda: envi.open(header, path).spectra)
        as_float64 = median_time(lib.to_numpy)
        plain = median_time(fromfile_astype)
        as_float32 = median_time(lambda: lib.to_numpy(np.float32))
    print(f"stored type: {stored * 1e3:.1f} ms, Spectral Python .spectra {theirs * 1e3:.1f} ms, "
          f"ratio {theirs / stored:.2f}")
    print(f"float64: {as_float64 * 1e3:.1f} ms, fromfile + astype {plain * 1e3:.1f} ms, "
          f"ratio {plain / as_float64:.2f}")
    print(f"float32 (converted): {as_float32 * 1e3:.1f} ms")


if __name__ == "__main__":
    main()
