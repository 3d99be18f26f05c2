"""ENVI headers, images and spectral libraries, read and rewritten by the Varnholt library.

check(path) gives the findings of `varnholt check` about headers, data files
and directories; read_header(path) gives a Header whose attributes are the managed values;
update_header(path, **values) and Header.save() merge changed values into the
header file; SpectralLibrary(path) gives spectra as numpy arrays by index or
name; Image(path) gives pixels, bands, windows and whole images as numpy
arrays shaped as GDAL's ReadAsArray; convert(data, data_type, byte_order) turns raw samples into float64;
write_library(path, spectra, names, wavelengths) writes a new library;
Resampler(source_wavelengths, target) resamples spectra to another sensor's
bands; references(path) describes a data file as a Zarr array for xarray;
read_spectrum_file(path) reads a USGS, ECOSTRESS, SVC or PSR spectrum file and
import_library(out, paths) makes a library of many, with its metadata table
(SpectralLibrary.metadata, SpectralLibrary.to_pandas()).
spectral_angles, spectral_divergence, SpectralLibrary.match, classify and
classify_array identify materials.
Failures raise exceptions that carry the library's reason.
"""

from ._varnholt import (
    _check,
    Header,
    Image,
    SpectralLibrary,
    __version__,
    convert,
    read_header,
    update_header,
    write_library,
    _Resampler,
    _resample_image,
    _resampler_for_file,
    _references,
    _import_library,
    _read_metadata,
    _read_spectrum_file,
    _classify,
    _classify_array,
    _library_values,
    _match,
    _scores,
    continuum_removed,
)

__all__ = [
    "CheckResult",
    "Finding",
    "Header",
    "Image",
    "ResampledLibrary",
    "Resampler",
    "SpectralLibrary",
    "SpectrumFile",
    "check",
    "classify",
    "classify_array",
    "continuum_removed",
    "convert",
    "import_library",
    "open_image",
    "read_header",
    "references",
    "read_spectrum_file",
    "resample_image",
    "spectral_angles",
    "spectral_divergence",
    "update_header",
    "write_library",
]


class Finding:
    """One finding of check(): file, line (None for the file as a whole),
    severity ("error" or "warning"), code (short and stable, "data-size") and
    message, as `varnholt check --json` gives them."""

    __slots__ = ("file", "line", "severity", "code", "message")

    def __init__(self, file, line, severity, code, message):
        self.file = file
        self.line = line
        self.severity = severity
        self.code = code
        self.message = message

    def to_dict(self):
        """The finding as one object of `varnholt check --json`."""
        return {"file": self.file, "line": self.line, "severity": self.severity,
                "code": self.code, "message": self.message}

    def __eq__(self, other):
        if not isinstance(other, Finding):
            return NotImplemented
        return self.to_dict() == other.to_dict()

    def __hash__(self):
        return hash(tuple(self.to_dict().values()))

    def __str__(self):
        where = self.file if self.line is None else f"{self.file}:{self.line}"
        return f"{where}: {self.severity}: {self.message}"

    def __repr__(self):
        return (f"Finding({self.file!r}, {self.line!r}, {self.severity!r}, {self.code!r}, "
                f"{self.message!r})")


class CheckResult(list):
    """The findings of check(), in the order `varnholt check` prints them.

    `ok` is what the command's exit status says: no errors (with strict, no
    warnings either); `errors` and `warnings` split the findings; `checked`
    counts the headers checked."""

    def __init__(self, findings, checked, strict):
        super().__init__(findings)
        self.checked = checked
        self.strict = strict

    @property
    def errors(self):
        return [finding for finding in self if finding.severity == "error"]

    @property
    def warnings(self):
        return [finding for finding in self if finding.severity == "warning"]

    @property
    def ok(self):
        return not (self if self.strict else self.errors)


def check(path, strict=False):
    """Checks ENVI headers as `varnholt check` does: `path` is a header, a
    data file (its header is checked), a directory (searched for *.hdr) or a
    list of them. Returns a CheckResult, a list of Finding equal to
    `varnholt check --json`; `strict` counts warnings against `ok`, as
    `--strict` does. ValueError when every path is a directory without a
    header below it."""
    paths = list(path) if isinstance(path, (list, tuple)) else [path]
    if not paths:
        raise ValueError("check() needs at least one path")
    findings, checked, empty = _check(paths)
    if empty:
        raise ValueError("no headers found under " + ", ".join(empty))
    return CheckResult([Finding(*finding) for finding in findings], checked, strict)


class Resampler:
    """Resamples spectra of the source's bands to a target's.

    `target` is the path of an image (its wavelength and fwhm), of a spectral
    library of response functions (one spectrum per band) or of a CSV
    ('wavelength,fwhm', or 'wavelength,<band>...'), or a pair (centres, fwhm)
    of arrays (fwhm None: the band spacing). Units of a file come from it;
    `source_units` and `target_units` name the others ("nm", "um").
    `source_fwhm` (one per source band) narrows each Gaussian target band
    unless `use_source_fwhm` is False. Samples equal to `ignore_value` (as
    `data_type` stores it), and NaN, are left out; a band left with under
    half its response is NaN.
    """

    def __init__(self, source_wavelengths, target, source_fwhm=None, source_units="",
                 target_units="", *, fwhm=None, use_source_fwhm=True, ignore_value=None,
                 data_type=5):
        if isinstance(target, (tuple, list)):
            target = tuple(target)
        self._made_by = (_Resampler, (source_wavelengths, target, source_fwhm, source_units,
                                      target_units, fwhm, use_source_fwhm, ignore_value,
                                      data_type))
        self._resampler = self._made_by[0](*self._made_by[1])

    @classmethod
    def _wrap(cls, make, args):
        self = cls.__new__(cls)
        self._made_by = (make, args)
        self._resampler = make(*args)
        return self

    # Pickled as the arguments that made it (files are read again where it
    # is unpickled), so that Dask and multiprocessing can send it to workers.
    def __getstate__(self):
        return self._made_by

    def __setstate__(self, made_by):
        self._made_by = made_by
        self._resampler = made_by[0](*made_by[1])

    def __call__(self, spectra):
        """Resamples an array whose last axis is the source bands."""
        return self._resampler(spectra)

    @property
    def matrix(self):
        """The weights, (target bands, source bands): scipy.sparse when SciPy
        is installed, else a dense numpy array. Rows of missing bands are 0."""
        data, indices, indptr, shape = self._resampler.rows()
        try:
            import scipy.sparse
        except ImportError:
            import numpy
            dense = numpy.zeros(shape)
            for row in range(shape[0]):
                for i in range(indptr[row], indptr[row + 1]):
                    dense[row, indices[i]] += data[i]
            return dense
        return scipy.sparse.csr_matrix((data, indices, indptr), shape=shape)

    @property
    def missing(self):
        """Indexes of the target bands that have no value whatever the spectrum."""
        return self._resampler.missing

    @property
    def wavelengths(self):
        """The target bands' centres, in the target's units."""
        return self._resampler.wavelengths

    @property
    def fwhm(self):
        """The target bands' FWHM, in the target's units."""
        return self._resampler.fwhm

    @property
    def names(self):
        """Band names of response functions (empty for Gaussian bands)."""
        return self._resampler.names


class ResampledLibrary:
    """Spectra resampled in memory: write them with
    write_library(path, r.spectra, r.names, r.wavelengths, r.units).
    band_names names the bands of response functions (empty for Gaussian
    bands)."""

    def __init__(self, spectra, names, wavelengths, fwhm, units, band_names=()):
        self.spectra = spectra
        self.names = names
        self.wavelengths = wavelengths
        self.fwhm = fwhm
        self.units = units
        self.band_names = list(band_names)

    def __len__(self):
        return len(self.spectra)


def _library_resample(self, target, *, source_fwhm=None, target_units="", fwhm=None,
                      use_source_fwhm=True):
    """The library's spectra resampled to `target` (as Resampler takes it),
    the header's own FWHM, bbl and data ignore value applied."""
    resampler = Resampler._wrap(_resampler_for_file, (self.path, target, source_fwhm,
                                                      target_units, fwhm, use_source_fwhm))
    units = resampler._resampler.units or target_units or self.wavelength_units
    return ResampledLibrary(resampler(self.to_numpy()), list(self.names),
                            resampler.wavelengths, resampler.fwhm, units, resampler.names)


SpectralLibrary.resample = _library_resample


def resample_image(input, output, target, *, source_fwhm=None, target_units="", fwhm=None,
                   use_source_fwhm=True, data_type=4, interleave=None, threads=0,
                   force=False):
    """Resamples every pixel of the image `input` to `target` into a new image
    `output` (its header beside it), streamed line by line; returns a dict of
    the bands written and the values missing."""
    return _resample_image(input, output, target, source_fwhm, target_units, fwhm,
                           use_source_fwhm, data_type, interleave, threads, force)


def references(path, *, chunk_lines=None, url=None):
    """The reference description (fsspec's JSON format, version 1) that opens
    the image or spectral library `path` as a Zarr group whose array "data"
    keeps the stored order: bsq (band, y, x), bil (y, band, x), bip
    (y, x, band), a library (spectrum, wavelength). Each chunk is one byte
    range of the data file (`chunk_lines` lines or spectra; default: a bsq
    band whole, else about 8 MiB); the data ignore value is the fill value,
    the header's values are attributes, and wavelength, fwhm, bbl (and a
    library's names) coordinates. `url` names the data file where it will be
    served from; by default the path (made absolute, a /vsicurl/ or /vsis3/
    path as its URL). Returns a dict; json.dump writes it. Open it with
    xarray.open_dataset("reference://", engine="zarr", backend_kwargs=
    {"consolidated": False, "storage_options": {"fo": refs}}).

    Raises ValueError for what a Zarr array cannot describe (a compressed
    data file, frame offsets, a data type without a Zarr type), OSError for
    a data file shorter than its header says.
    """
    import json
    return json.loads(_references(path, chunk_lines, url))


from ._xarray import library_to_xarray as _library_to_xarray, open_image  # noqa: E402


def _to_xarray(self):
    """The library as an xarray.DataArray (spectrum, wavelength) of float64
    values, with coordinates name (spectrum), wavelength (with its units),
    fwhm and bbl (wavelength) where the header gives them, and the header's
    values in attrs. Needs xarray (Debian: python3-xarray)."""
    return _library_to_xarray(self)


SpectralLibrary.to_xarray = _to_xarray
# An image pickles as its path (a Dask worker opens it itself).
Image.__reduce__ = lambda self: (Image, (self.path,))


class SpectrumFile:
    """One spectrum read from a file of another format: `name`, `values`
    (float64, NaN where the file marks a point deleted), `wavelengths` in
    `units` ("Micrometers", "Nanometers"), `fwhm` (empty when the format
    gives none), `format` ("usgs", "ecostress", "svc", "psr"), `quantity`
    (the column read), `percent` (the file gives percent; divided by 100
    unless kept) and `metadata`, the file's keys and values."""

    __slots__ = ("name", "values", "wavelengths", "units", "fwhm", "format", "quantity",
                 "percent", "metadata")

    def __init__(self, fields):
        for key in self.__slots__:
            setattr(self, key, fields[key])

    def __repr__(self):
        return "SpectrumFile(%r, %s, %d values)" % (self.name, self.format, len(self.values))


def read_spectrum_file(path, format="auto", *, column=None, keep_percent=False, overlap="keep",
                       wavelengths=None, fwhm=None):
    """Reads one spectrum file: USGS splib07 ASCII, ECOSTRESS (ASTER) text,
    SVC .sig or PSR .sed, recognised by its content with format="auto".
    `column` reads another SVC or PSR column than reflectance; `overlap`
    ("keep", "first", "last", "mean") resolves samples where detectors
    overlap; `wavelengths` and `fwhm` name a USGS spectrometer's files
    instead of the ones matched beside the spectrum. ValueError for a file
    that breaks its format's rules, OSError for one that cannot be read."""
    return SpectrumFile(_read_spectrum_file(path, format, column, keep_percent, overlap,
                                            wavelengths, fwhm))


def import_library(out, paths, *, format="auto", column=None, keep_percent=False,
                   overlap="keep", wavelengths=None, fwhm=None, recursive=False,
                   resample_like=None, resample_bands=None, resample_srf=None, data_type=5,
                   force=False):
    """Makes the spectral library `out` of spectrum files and folders of them
    (`paths`; with `recursive`, the folders within them too), as
    `varnholt make-library OUT --import ...` does: one wavelength axis, or
    the spectra resampled to the bands of `resample_like` (an image or
    library), `resample_bands` (a CSV) or `resample_srf` (response
    functions); missing values stored as -1.23e34, which the header
    declares; the metadata beside it in OUT's NAME.metadata.csv. Files that
    are not spectra are skipped, each with a warning. Returns the library."""
    import warnings

    if isinstance(paths, (str, bytes)) or hasattr(paths, "__fspath__"):
        paths = [paths]
    done = _import_library(out, list(paths), format, column, keep_percent, overlap, wavelengths,
                           fwhm, recursive, resample_like, resample_bands, resample_srf,
                           data_type, force)
    for path, why in done["skipped"]:
        warnings.warn("skipped %s: %s" % (path, why), stacklevel=2)
    if done["fwhm_differs"]:
        warnings.warn("the imported spectra differ in their FWHM, or some give none; none is "
                      "written", stacklevel=2)
    return SpectralLibrary(out)


def _library_metadata(self):
    """The library's metadata table (NAME.metadata.csv beside it): one dict
    per spectrum in library order, "name" first; empty when it has none."""
    return _read_metadata(self.path)


def _library_to_pandas(self):
    """The metadata table as a pandas DataFrame, one row per spectrum (a
    "name" column alone when the library has no table). Needs pandas
    (Debian: python3-pandas)."""
    try:
        import pandas
    except ImportError as error:
        raise ImportError("SpectralLibrary.to_pandas needs pandas (Debian: python3-pandas)") \
            from error
    rows = _read_metadata(self.path)
    if not rows:
        return pandas.DataFrame({"name": list(self.names)})
    return pandas.DataFrame(rows, columns=list(rows[0].keys()))


SpectralLibrary.metadata = property(_library_metadata)
SpectralLibrary.to_pandas = _library_to_pandas
# A library pickles as its path too, so that classify_array's library
# travels to Dask workers and opens there again.
SpectralLibrary.__reduce__ = lambda self: (SpectralLibrary, (self.path,))


def _reference_array(library_or_array, ignore_value):
    if isinstance(library_or_array, SpectralLibrary):
        return _library_values(library_or_array.path, ignore_value)
    return library_or_array


def spectral_angles(data, library_or_array, *, ignore_value=None):
    """The spectral angle (radians) of every spectrum of `data` (any leading
    shape, last axis the bands) to every spectrum of a SpectralLibrary or a
    (spectra, bands) array: shape data.shape[:-1] + (spectra,). Each pair is
    compared over the bands both hold (NaN, and a library's missing values,
    are left out); NaN where they share under half of the bands, or under
    three. Accurate also for nearly parallel spectra."""
    return _scores(data, _reference_array(library_or_array, ignore_value), "angle")


def spectral_divergence(data, library_or_array, *, ignore_value=None):
    """The spectral information divergence, shaped and paired as
    spectral_angles; ValueError for spectra with negative values."""
    return _scores(data, _reference_array(library_or_array, ignore_value), "divergence")


def _library_match(self, spectrum, wavelengths=None, fwhm=None, *, units="", method="angle",
                   top=5, continuum_removed=False, range=None, ignore_value=None):
    """The `top` library spectra most alike `spectrum`, best first, as (name,
    score) pairs; spectra without a score are left out. Without
    `wavelengths` the spectrum is on the library's own bands; with them the
    library is resampled to those bands (`fwhm`, or the band spacing)."""
    return _match(self.path, spectrum, wavelengths, fwhm, units, method, top, continuum_removed,
                  range, ignore_value)


SpectralLibrary.match = _library_match


def _library_path(library):
    return library.path if isinstance(library, SpectralLibrary) else library


def classify(image_path, library_path, output_path, *, method="angle", max_score=None,
             ignore_value=None, names=None, continuum_removed=False, range=None, scores=None,
             threads=0, force=False):
    """Classifies every pixel of an ENVI image against a spectral library into
    an ENVI classification image at `output_path` (as varnholt classify
    does); returns a dict with the pixels per class, Unclassified first."""
    return _classify(image_path, _library_path(library_path), output_path, method, max_score,
                     ignore_value, list(names or []), continuum_removed, range, scores, threads,
                     force)


def classify_array(cube, library, wavelengths=None, fwhm=None, *, units="", bbl=None,
                   method="angle", max_score=None, continuum_removed=False, range=None,
                   ignore_value=None, threads=0):
    """Classes and best scores of every spectrum of `cube` (any leading shape,
    last axis the bands; NaN where missing) against `library` (a
    SpectralLibrary or its path): class k + 1 for library spectrum k, 0 where
    none scores within `max_score`; scores NaN where none has a score. The
    bands are the library's own unless `wavelengths` (with `fwhm`, `units`,
    `bbl`) are given. Works on any numpy block (Dask's map_blocks)."""
    return _classify_array(cube, _library_path(library), wavelengths, fwhm, units, bbl, method,
                           max_score, continuum_removed, range, ignore_value, threads)
