"""Reads a spectral library, plots one spectrum (when matplotlib is
installed) and rewrites a header value on a copy of the sample scene.
Run it from the top of a clone: python3 examples/read_library.py
(it writes into build/python-example/)."""

import os
import shutil

import varnholt

out = os.path.join("build", "python-example")
os.makedirs(out, exist_ok=True)

library = varnholt.SpectralLibrary("examples/data/surfaces.sli")
print(len(library), "spectra:", ", ".join(library.names))
kaolinite = library["Kaolinite"]  # a float64 numpy array, one value per wavelength
peak = kaolinite.argmax()
print(f"Kaolinite: maximum {kaolinite[peak]:.4f} at {library.wavelengths[peak]:g} "
      f"{library.wavelength_units}")

try:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError:
    print("matplotlib is not installed: no plot")
else:
    plt.plot(library.wavelengths, kaolinite, label="Kaolinite")
    plt.xlabel(f"wavelength ({library.wavelength_units})")
    plt.ylabel("reflectance")
    plt.legend()
    plt.savefig(os.path.join(out, "kaolinite.png"))
    print("wrote", os.path.join(out, "kaolinite.png"))

# A header value rewritten, on a copy: the entries the library does not
# manage (map info, data ignore value, ...) stay as they were.
for name in ("scene.img", "scene.hdr"):
    shutil.copy(os.path.join("examples", "data", name), out)
header = varnholt.update_header(os.path.join(out, "scene.img"),
                                band_names=["Red", "Green", "Near infrared"])
print("band names:", ", ".join(header.band_names))
