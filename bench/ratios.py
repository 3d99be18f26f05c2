#!/usr/bin/env python3
"""Prints the benchmark ratios from a Google Benchmark JSON file.

Every ratio divides two medians measured in the same run: this project's
time over its baseline's (lower is better), except for conversion, which is
given as throughput against memcpy (higher is better)."""

import json
import math
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load_medians(path):
    with open(path) as f:
        data = json.load(f)
    medians, cpu = {}, {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"])
        if "error_occurred" in b and b["error_occurred"]:
            medians[name] = None
            continue
        medians[name] = b["real_time"] * UNIT_NS[b.get("time_unit", "ns")]
        cpu[name] = b["cpu_time"] * UNIT_NS[b.get("time_unit", "ns")]
    return data.get("context", {}), medians, cpu


def fmt_time(ns):
    if ns is None:
        return "error"
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def ratio(a, b):
    return None if a is None or b is None or b == 0 else a / b


def fmt_ratio(r):
    return "n/a" if r is None else f"{r:.3g}x"


def verdict(ok):
    return "met" if ok else "NOT met"


def table(title, header, rows):
    widths = [max(len(str(c)) for c in col) for col in zip(header, *rows)]
    print(f"\n{title}")
    line = "  ".join(str(h).ljust(w) for h, w in zip(header, widths))
    print(line)
    print("-" * len(line))
    for row in rows:
        print("  ".join(str(c).ljust(w) for c, w in zip(row, widths)))


def linear_fit(points):
    """t = a + b*n fitted by least relative error; returns (a, b, rms relative error)."""
    # Minimise sum(((a + b*n) / t - 1)^2): ordinary least squares on the
    # rows (1/t, n/t) against 1.
    s11 = sum(1 / (t * t) for _, t in points)
    s12 = sum(n / (t * t) for n, t in points)
    s22 = sum(n * n / (t * t) for n, t in points)
    r1 = sum(1 / t for _, t in points)
    r2 = sum(n / t for n, t in points)
    det = s11 * s22 - s12 * s12
    a = (r1 * s22 - r2 * s12) / det
    b = (s11 * r2 - s12 * r1) / det
    rms = math.sqrt(sum(((a + b * n) / t - 1) ** 2 for n, t in points) / len(points))
    return a, b, rms


def header_read(m):
    sizes = sorted({int(k.split("/")[2]) for k in m if k.startswith("header_read/varnholt/")})
    if not sizes:
        return []
    rows, goals, points = [], [], []
    for n in sizes:
        ours = m.get(f"header_read/varnholt/{n}")
        gdal = m.get(f"header_read/gdal_envi/{n}")
        floor = m.get(f"header_read/floor/{n}")
        r_gdal, r_floor = ratio(ours, gdal), ratio(ours, floor)
        if ours is not None:
            points.append((n, ours))
        goal = ""
        if n >= 1000:
            ok = r_gdal is not None and r_gdal <= 0.1 and r_floor is not None and r_floor <= 2.0
            goals.append(ok)
            goal = verdict(ok)
        rows.append([n, fmt_time(ours), fmt_time(gdal), fmt_time(floor), fmt_ratio(r_gdal),
                     fmt_ratio(r_floor), goal])
    table("Header read (ReadImageHeaderInfo; goal from 1000 bands: <= 0.1x GDAL, <= 2x floor)",
          ["bands", "varnholt", "GDAL ENVI", "floor", "/GDAL", "/floor", "goal"], rows)
    if len(points) >= 3:
        a, b, rms = linear_fit(points)
        big = [(n, t) for n, t in points if n >= 1000]
        slope = math.log(big[-1][1] / big[0][1]) / math.log(big[-1][0] / big[0][0])
        print(f"complexity: t = {fmt_time(a)} + {b:.4g} ns x bands, rms error {rms:.1%}; "
              f"log-log slope {big[0][0]}..{big[-1][0]} bands = {slope:.3f}")
        goals.append(0.9 <= slope <= 1.1)
    return goals


CODES = [1, 2, 3, 4, 5, 12, 13, 14, 15]


SET_NAMES = ["plain", "SSE2", "SSSE3", "AVX2"]


def conversion(m):
    memcpy = m.get("conversion/memcpy")
    rows, goals = [], []
    for order in (0, 1):
        for index, code in enumerate(CODES):
            ours = m.get(f"conversion/varnholt/{index}/{order}")
            generated = m.get(f"conversion/varnholt_generated_wavelengths/{index}/{order}")
            if ours is None and memcpy is None:
                continue
            r = ratio(memcpy, ours)  # throughput relative to memcpy
            ok = r is not None and r >= 0.5
            goals.append(ok)
            gbps = "n/a" if ours is None else f"{8e6 / ours:.2f} GB/s"
            rows.append([code, order, fmt_time(ours), gbps, fmt_ratio(r), verdict(ok),
                         fmt_time(generated), fmt_ratio(ratio(memcpy, generated))])
    if rows:
        table("Conversion (CreateSpectral, 1 000 000 samples, wavelengths given; goal: >= 0.5x "
              f"memcpy of the 8 MB output, memcpy {fmt_time(memcpy)}; reported: with the "
              "wavelengths generated, a second output array)",
              ["code", "byte order", "time", "output", "x memcpy", "goal", "generated",
               "x memcpy"], rows)
    by_set = {}
    for name in m:
        if name.startswith("conversion/by_set/"):
            index, order, level = (int(x) for x in name.split("/")[2:5])
            by_set.setdefault((order, CODES[index]), {})[level] = m[name]
    rows = []
    for (order, code), times in sorted(by_set.items()):
        best = max(times)
        cells = []
        for level in range(len(SET_NAMES)):
            t = times.get(level)
            cells.append("" if level not in times else
                          f"{fmt_time(t)} ({fmt_ratio(ratio(memcpy, t))})")
        rows.append([code, order] + cells +
                    [fmt_ratio(ratio(times.get(0), times.get(best)))])
    if rows:
        table("Conversion alone by vector set (ConvertSamples into a ready array; time and "
              "x memcpy; reported: what each narrower way costs)",
              ["code", "byte order"] + SET_NAMES + ["plain / best"], rows)
    return goals


def spectral_library(m):
    by_index = m.get("spectral_library/varnholt_by_index")
    by_name = m.get("spectral_library/varnholt_by_name")
    gdal = m.get("spectral_library/gdal_rasterio")
    call = m.get("spectral_library/read_spec_data_call")
    floor = m.get("spectral_library/header_and_spectrum_read")
    if call is None and by_index is None:
        return []
    rows = [
        ["whole library by index", fmt_time(by_index), "GDAL RasterIO", fmt_time(gdal),
         fmt_ratio(ratio(by_index, gdal)), "reported"],
        ["whole library by name", fmt_time(by_name), "GDAL RasterIO", fmt_time(gdal),
         fmt_ratio(ratio(by_name, gdal)), "reported"],
    ]
    r = ratio(call, floor)
    ok = r is not None and r <= 1.5
    rows.append(["one ReadSpecData call", fmt_time(call), "header read + spectrum read",
                 fmt_time(floor), fmt_ratio(r), verdict(ok)])
    table("Spectral library (2 000 spectra x 2 000 float32; goal: per call <= 1.5x)",
          ["measure", "varnholt", "baseline", "time", "ratio", "goal"], rows)
    return [ok]


def image_read(m):
    floor = m.get("image_read/floor/whole")
    rows = []
    for kind in ("whole", "band", "pixels", "window"):
        for index, interleave in enumerate(("bsq", "bil", "bip")):
            ours = m.get(f"image_read/varnholt/{kind}/{index}")
            gdal = m.get(f"image_read/gdal/{kind}/{index}")
            if ours is None and gdal is None:
                continue
            rows.append([kind, interleave, fmt_time(ours), fmt_time(gdal),
                         fmt_ratio(ratio(ours, gdal)),
                         fmt_ratio(ratio(ours, floor)) if kind == "whole" else ""])
    if rows:
        table("Image reads (400 x 300 x 100 float32 as float64; pixels: 1000 of them; window: "
              "64 x 64 x 32 bands; reported; floor: the file read once with pread, "
              f"{fmt_time(floor)})",
              ["read", "interleave", "varnholt", "GDAL RasterIO", "/GDAL", "/floor"], rows)
    return []


def rewrite(m, cpu):
    no_sync = m.get("rewrite/varnholt_no_sync")
    with_sync = m.get("rewrite/varnholt_with_sync")
    read = m.get("rewrite/read")
    if no_sync is None:
        return []
    r = ratio(no_sync, read)
    ok = r is not None and r <= 3.0
    sync = None if with_sync is None or no_sync is None else with_sync - no_sync
    rows = [
        ["SaveENVIHeader without fsync", fmt_time(no_sync), fmt_time(read), fmt_ratio(r),
         verdict(ok)],
        ["fsync (with sync - without)", fmt_time(sync), "", "", "not in the ratio"],
        ["processor time without fsync", fmt_time(cpu.get("rewrite/varnholt_no_sync")),
         fmt_time(cpu.get("rewrite/read")), fmt_ratio(rewrite_goal(cpu)[0]), "reported"],
    ]
    table("Rewrite (10 000 bands; goal: <= 3x the read of the same header)",
          ["measure", "time", "read", "ratio", "goal"], rows)
    return [ok]


def import_files(m):
    varnholt = m.get("import/varnholt")
    read = m.get("import/read_bytes")
    if varnholt is None and read is None:
        return []
    r = ratio(varnholt, read)
    ok = r is not None and r <= 3.0
    table("Import (10 000 USGS files of 2151 values; goal: <= 3x reading their bytes once)",
          ["measure", "time", "read bytes", "ratio", "goal"],
          [["make the spectra of the folder", fmt_time(varnholt), fmt_time(read), fmt_ratio(r),
            verdict(ok)]])
    return [ok]


ROUTINES = {
    "list_split": ("list split and item count (SSE2)", "tuned/list_split"),
    "ten_digits": ("ten-digit general form by scaling", "tuned/ten_digits"),
}


def read_goal(m, n):
    r = ratio(m.get(f"header_read/varnholt/{n}"), m.get(f"header_read/floor/{n}"))
    return r, r is not None and r <= 2.0


def rewrite_goal(cpu):
    # Processor time: on a busy disk the kernel's writeback of the renamed
    # file swamps the wall time, and it is the same for either way.
    r = ratio(cpu.get("rewrite/varnholt_no_sync"), cpu.get("rewrite/read"))
    return r, r is not None and r <= 3.0


def tuned_routines(m, cpu, variants):
    """For each tuned routine: the routine itself, the header read and the
    rewrite with the plain way in place, against their baselines measured by
    the same program (the tuned column comes from the main program)."""
    rows = []
    for name, vm, vcpu in variants:
        routine = name.removeprefix("plain_")
        title, bench = ROUTINES.get(routine, (routine, None))
        cells = [title, fmt_time(m.get(bench)), fmt_time(vm.get(bench)),
                 fmt_ratio(ratio(vm.get(bench), m.get(bench)))]
        missed = []
        goals = [(f"read {n}", lambda x, _, n=n: read_goal(x, n)) for n in (1000, 10000, 100000)]
        goals.append(("rewrite", lambda _, c: rewrite_goal(c)))
        for goal, measure in goals:
            tuned_r, tuned_ok = measure(m, cpu)
            plain_r, plain_ok = measure(vm, vcpu)
            cells.append(f"{fmt_ratio(tuned_r)} -> {fmt_ratio(plain_r)}")
            if plain_ok or tuned_r is None or plain_r is None:
                continue
            if tuned_ok:
                missed.append(goal)
            elif plain_r > 1.1 * tuned_r:  # both above the goal, the plain way well above
                missed.append(goal + " (by more)")
        cells.append("keep: plain misses " + ", ".join(missed) if missed else "plain suffices")
        rows.append(cells)
    if rows:
        table("Tuned routines: each against its plain way in place (routine over the 10 000-band "
              "lists; then read / floor at 1000, 10 000, 100 000 bands and rewrite / read in "
              "processor time, tuned -> plain; goals <= 2x and <= 3x; a goal counts where the "
              "plain way misses it and the tuned one meets it, or misses it by less)",
              ["routine", "tuned", "plain", "plain / tuned", "read 1000", "read 10000",
               "read 100000", "rewrite", "verdict"], rows)


def identify(m):
    tuned, plain = m.get("identify/dot_tile"), m.get("identify/plain_loop")
    if tuned is None and plain is None:
        return
    table("Identification: the classifier's blocked product (512 pixels x 1 000 spectra x 224 "
          "bands) against the plain loop",
          ["routine", "time", "plain loop", "ratio"],
          [["DotTile", fmt_time(tuned), fmt_time(plain), fmt_ratio(ratio(tuned, plain))]])


def main():
    context, m, cpu = load_medians(sys.argv[1])
    variants = []
    for arg in sys.argv[2:]:
        name, path = arg.split("=", 1)
        variants.append((name,) + load_medians(path)[1:])
    print(f"{context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz; "
          "medians of repeated runs; ratios are this project / baseline")
    goals = []
    goals += header_read(m)
    goals += conversion(m)
    goals += spectral_library(m)
    goals += image_read(m)
    goals += rewrite(m, cpu)
    goals += import_files(m)
    tuned_routines(m, cpu, variants)
    identify(m)
    print()
    print("all goals met" if goals and all(goals) else "some goals NOT met")


if __name__ == "__main__":
    main()
