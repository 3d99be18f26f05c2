"""Images and spectral libraries as xarray arrays, lazily as Dask arrays:
the samples read through the core, the header's values as attributes and
coordinates. xarray and Dask are optional; a call that needs one names the
Debian package to install."""

import importlib
import json

from ._varnholt import Image, _header_metadata


def need(module, package, what):
    """The module `module`, or ImportError naming the Debian package."""
    try:
        return importlib.import_module(module)
    except ImportError:
        raise ImportError(f"{what} needs {module}: install the Debian package {package}") from None


def _metadata(header_path):
    text, grid = _header_metadata(header_path)
    return json.loads(text), grid


def _spectral_coordinates(attrs, count, dimension, wavelengths):
    """wavelength (with its units), fwhm and bbl along `dimension` where the
    header gives one number per band."""
    coords = {}
    units = attrs.get("wavelength_units")
    if len(wavelengths) == count and count:
        coords["wavelength"] = (dimension, wavelengths,
                                {"units": units} if isinstance(units, str) else {})
    for key in ("fwhm", "bbl"):
        values = attrs.get(key)
        if isinstance(values, list) and len(values) == count and count and all(
                isinstance(v, (int, float)) for v in values):
            coords[key] = (dimension, [float(v) for v in values])
    return coords


class _LazyImage:
    """An image as Dask reads it: shape, dtype and windows by slices of
    (band, y, x), read through the core. Pickles as its path, so a worker of
    a cluster opens the image itself (once per copy it holds)."""

    def __init__(self, path, dtype, missing):
        self.path = path
        self._dtype_arg = dtype
        self._missing = missing
        self._image = None
        image = self._open()
        self.shape = image.shape
        numpy = importlib.import_module("numpy")
        self.dtype = image.dtype if dtype == "stored" else numpy.dtype(dtype)
        self.ndim = 3

    def _open(self):
        if self._image is None:
            self._image = Image(self.path)
        return self._image

    def __reduce__(self):
        return (type(self), (self.path, self._dtype_arg, self._missing))

    def __getitem__(self, key):
        numpy = importlib.import_module("numpy")
        if not isinstance(key, tuple):
            key = (key,)
        key = key + (slice(None),) * (3 - len(key))
        ranges = []
        for axis, item in enumerate(key):
            if not isinstance(item, slice):
                raise TypeError("an image is read lazily by slices only")
            start, stop, step = item.indices(self.shape[axis])
            if step != 1:
                raise ValueError("an image is read lazily by slices of step 1")
            ranges.append((start, max(stop - start, 0)))
        (band0, bands), (y0, height), (x0, width) = ranges
        if bands == 0 or height == 0 or width == 0:
            return numpy.empty((bands, height, width), dtype=self.dtype)
        return self._open().window(x0, y0, width, height, bands=(band0, bands),
                                   dtype=self._dtype_arg, missing=self._missing)


def _chunk_tuple(chunks, shape):
    if chunks == "auto" or isinstance(chunks, (int, tuple)):
        return chunks
    if not isinstance(chunks, dict):
        raise TypeError('chunks must be None, "auto", or a dict of dimension to size')
    unknown = set(chunks) - {"band", "y", "x"}
    if unknown:
        raise ValueError(f"chunks names no dimension of (band, y, x): {sorted(unknown)}")
    return tuple(chunks.get(name, -1) if chunks.get(name) is not None else -1
                 for name in ("band", "y", "x"))


def open_image(path, chunks=None, *, dtype="stored", missing=None):
    """The ENVI image `path` (local, or a GDAL virtual path such as /vsis3/,
    /vsicurl/, /vsizip/) as an xarray.DataArray (band, y, x): GDAL's
    ReadAsArray values, in the stored type by default (dtype="float64"
    converts; missing="nan" with it makes missing values NaN). Coordinates
    wavelength (with the header's units), fwhm and bbl along band where the
    header gives one value per band; x and y (pixel centres) where its map
    info gives a north-up map. A rotated map gives no x/y coordinates: the
    map info is in attrs, with every other header value.

    chunks (a dict of dimension to size, or "auto") makes the array a lazy
    Dask array whose chunks are read through the core when computed, on any
    scheduler (the array pickles as the path: workers must reach the file);
    without it the image is read at once. Needs xarray (python3-xarray),
    and Dask (python3-dask) for chunks."""
    xarray = need("xarray", "python3-xarray", "open_image")
    if missing not in (None, "nan"):
        raise ValueError('open_image takes missing=None or "nan"')
    image = Image(path)
    if chunks is not None:
        dask_array = need("dask.array", "python3-dask", "open_image(chunks=...)")
        lazy = _LazyImage(image.path, dtype, missing)
        numpy = importlib.import_module("numpy")
        data = dask_array.from_array(lazy, chunks=_chunk_tuple(chunks, image.shape),
                                     meta=numpy.empty((0, 0, 0), dtype=lazy.dtype),
                                     name=f"varnholt-image-{image.path}-{dtype}-{missing}")
    else:
        data = image.read(dtype=dtype, missing=missing)
    attrs, grid = _metadata(image.header_path)
    bands, lines, samples = image.shape
    coords = _spectral_coordinates(attrs, bands, "band", image.wavelengths)
    if grid is not None:
        numpy = importlib.import_module("numpy")
        x0, dx, y0, dy = grid
        coords["x"] = ("x", x0 + dx * numpy.arange(samples))
        coords["y"] = ("y", y0 + dy * numpy.arange(lines))
    return xarray.DataArray(data, dims=("band", "y", "x"), coords=coords, attrs=attrs,
                            name="data")


def library_to_xarray(library):
    """SpectralLibrary.to_xarray: see there."""
    xarray = need("xarray", "python3-xarray", "SpectralLibrary.to_xarray")
    values = library.to_numpy()
    attrs, _ = _metadata(library.header_path)
    spectra, samples = values.shape
    coords = _spectral_coordinates(attrs, samples, "wavelength", library.wavelengths)
    names = library.names
    if len(names) == spectra:
        coords["name"] = ("spectrum", names)
    return xarray.DataArray(values, dims=("spectrum", "wavelength"), coords=coords, attrs=attrs,
                            name="spectra")
