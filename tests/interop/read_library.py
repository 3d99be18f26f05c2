"""Reads an ENVI spectral library with two independent readers and prints
what each got, as JSON: Spectral Python's spectral.io.envi.open, and GDAL's
ENVI driver through a copy of the header that says "ENVI Standard" (GDAL
refuses spectral libraries). Values are printed as float.hex() texts, so
they compare exactly and NaN survives.

Usage: read_library.py SCRATCH_DIR DATA HEADER [DATA HEADER]...
prints one object whose keys are the DATA paths.
"""
import json
import os
import shutil
import sys

import spectral.io.envi as envi
from osgeo import gdal


def hex_rows(rows):
    return [[float(v).hex() for v in row] for row in rows]


def with_spectral_python(data, header):
    library = envi.open(header, data)
    return {
        "names": list(library.names),
        "wavelengths": [float(w).hex() for w in library.bands.centers],
        "values": hex_rows(library.spectra),
    }


def with_gdal(data, header, scratch):
    os.makedirs(scratch, exist_ok=True)
    copy = os.path.join(scratch, os.path.basename(data))
    shutil.copyfile(data, copy)
    base = os.path.splitext(copy)[0]
    with open(header, encoding="utf-8") as source:
        text = source.read().replace("ENVI Spectral Library", "ENVI Standard")
    with open(base + ".hdr", "w", encoding="utf-8") as target:
        target.write(text)
    gdal.UseExceptions()
    dataset = gdal.Open(copy)
    names = dataset.GetMetadata("ENVI").get("spectra_names", "")
    names = [n.strip() for n in names.strip().lstrip("{").rstrip("}").split(",")]
    wavelengths = dataset.GetMetadata("ENVI").get("wavelength", "")
    wavelengths = [float(w) for w in wavelengths.strip().lstrip("{").rstrip("}").split(",")]
    return {
        "names": names,
        "wavelengths": [w.hex() for w in wavelengths],
        "values": hex_rows(dataset.GetRasterBand(1).ReadAsArray()),
    }


def main():
    scratch, pairs = sys.argv[1], sys.argv[2:]
    results = {}
    for i in range(0, len(pairs), 2):
        data, header = pairs[i], pairs[i + 1]
        results[data] = {
            "spectral_python": with_spectral_python(data, header),
            "gdal": with_gdal(data, header, os.path.join(scratch, str(i))),
        }
    print(json.dumps(results))


if __name__ == "__main__":
    main()
