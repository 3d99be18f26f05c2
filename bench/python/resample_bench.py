#!/usr/bin/env python3
"""Resampling speed, ratios measured in one run: 10 000 spectra of 2151
channels (350-2500 nm) to 224 Gaussian bands in memory, against applying
Spectral Python's BandResampler matrix to the same array (built outside the
timing) and against reading the same doubles once; then an image of
1000 x 1000 x 224 int16 to 13 bands, against reading its file once from the
page cache, on one thread and on every core, with the resident memory each
run took above its process's start. Run with
OPENBLAS_NUM_THREADS=1 so that both sides use one thread.
Usage: resample_bench.py [SCRATCH_DIR]"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import varnholt

ROUNDS = int(os.environ.get("VARNHOLT_BENCH_ROUNDS", "5"))


def median_time(fn):
    times = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def in_memory():
    import spectral
    source = np.linspace(350.0, 2500.0, 2151)
    centres = np.linspace(380.0, 2490.0, 224)
    fwhm = np.full(224, 10.0)
    rng = np.random.default_rng(1)
    spectra = np.cumsum(rng.normal(size=(10000, 2151)), axis=1) * 1e-3 + 0.3
    ours = varnholt.Resampler(source, (centres, fwhm), source_units="nm", target_units="nm")
    theirs = spectral.BandResampler(source, centres, None, fwhm).matrix
    theirs = np.nan_to_num(theirs)
    t_ours = median_time(lambda: ours(spectra))
    t_theirs = median_time(lambda: spectra @ theirs.T)
    t_read = median_time(lambda: spectra.sum())
    print("in memory, 10000 x 2151 -> 224: varnholt %.3f s, BandResampler's matrix %.3f s "
          "(%.1fx faster), one read %.3f s (varnholt %.1fx of it)"
          % (t_ours, t_theirs, t_theirs / t_ours, t_read, t_ours / t_read))


def image(scratch):
    samples, lines, bands = 1000, 1000, 224
    path = os.path.join(scratch, "cube.img")
    row = (np.arange(samples * bands, dtype=np.int16) % 1000).tobytes()
    with open(path, "wb") as data:
        for _ in range(lines):
            data.write(row)
    wavelengths = ", ".join("%.1f" % w for w in np.linspace(400, 2500, bands))
    with open(os.path.join(scratch, "cube.hdr"), "w") as header:
        header.write("ENVI\nsamples = %d\nlines = %d\nbands = %d\nheader offset = 0\n"
                     "file type = ENVI Standard\ndata type = 2\ninterleave = bip\n"
                     "byte order = 0\nwavelength units = Nanometers\nwavelength = {%s}\n"
                     % (samples, lines, bands, wavelengths))
    def read_once():
        with open(path, "rb") as data:
            while data.read(1 << 24):
                pass

    read_once()
    out = os.path.join(scratch, "out.img")
    t_read = median_time(read_once)
    # The output's bytes written once, for what part of the time is writing.
    output_bytes = bytes(samples * lines * 13 * 4)

    def write_once():
        with open(os.path.join(scratch, "written.img"), "wb") as data:
            data.write(output_bytes)

    t_write = median_time(write_once)
    print("one write of the output's %d MB: %.3f s" % (len(output_bytes) >> 20, t_write))
    for threads in (1, os.cpu_count() or 1):
        # Each run in a fresh process: its peak resident memory is its own.
        child = subprocess.run(
            [sys.executable, __file__, "--image-child", path, out, str(threads)],
            check=True, capture_output=True, text=True).stdout.split()
        t_ours, grown = float(child[0]), float(child[1])
        print("image 1000 x 1000 x 224 int16 -> 13 bands, %d thread%s: %.3f s, one read of the "
              "file %.3f s (%.1fx of it); peak resident memory grew %.0f MB"
              % (threads, "" if threads == 1 else "s", t_ours, t_read, t_ours / t_read, grown))


def image_child(path, out, threads):
    centres = np.array([443, 490, 560, 665, 705, 740, 783, 842, 865, 945, 1375, 1610, 2190.0])
    fwhm = np.array([20, 65, 35, 30, 15, 15, 20, 115, 20, 20, 30, 90, 180.0])
    before = resident_kb("VmRSS")
    seconds = median_time(lambda: varnholt.resample_image(path, out, (centres, fwhm),
                                                          target_units="nm", threads=threads,
                                                          force=True))
    print(seconds, (resident_kb("VmHWM") - before) / 1024)


def resident_kb(field):
    """The process's resident memory now (VmRSS) or at its peak (VmHWM)."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError("no " + field + " in /proc/self/status")


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--image-child":
        image_child(sys.argv[2], sys.argv[3], int(sys.argv[4]))
        return
    in_memory()
    scratch = sys.argv[1] if len(sys.argv) > 1 else None
    with tempfile.TemporaryDirectory(dir=scratch) as directory:
        image(directory)


if __name__ == "__main__":
    main()
