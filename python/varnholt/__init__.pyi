"""Type stub of the varnholt package (its extension module varnholt._varnholt)."""

import os
from typing import Any, Iterator, Literal, Mapping, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

__version__: str

StrPath = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
Key = Union[int, str]

class Header:
    """The managed values of one ENVI header (made by read_header())."""

    description: str
    samples: int
    lines: int
    bands: int
    file_type: str
    data_type: int
    interleave: str
    byte_order: int
    classes: int
    wavelength_units: str
    reflectance_scale_factor: float
    band_names: list[str]
    spectra_names: list[str]
    wavelength: npt.NDArray[np.float64]
    class_names: list[str]
    class_lookup: npt.NDArray[np.uint8]

    @property
    def header_path(self) -> str:
        """Path of the header file that was read."""
    @property
    def data_path(self) -> Optional[str]:
        """Path of the data file the header belongs to, or None when unknown."""
    @property
    def header_offset(self) -> int:
        """"header offset": bytes before the first sample (0 without one)."""
    @property
    def data_ignore_value(self) -> Optional[float]: ...
    @property
    def fwhm(self) -> npt.NDArray[np.float64]:
        """"fwhm", empty without one."""
    @property
    def bbl(self) -> npt.NDArray[np.float64]:
        """"bbl" (0 marks a bad band), empty without one."""
    @property
    def entries(self) -> Mapping[str, str]:
        """Every entry as read (read_header): key as written to the value's text
        as written; read-only."""
    def to_dict(self) -> dict[str, Any]:
        """The values as a new dict, with header_path and data_path."""
    def save(self, *, reset_scale_factor: bool = False) -> "Header":
        """Merges the values into the header file and reads it back; returns self.

        On object storage there is no lock: two writers of one object at once
        can overwrite each other's changes. A change counts as made only when
        the object read back right after the upload holds it (OSError
        otherwise).
        """

class Finding:
    """One finding of check(), as one object of `varnholt check --json`."""
    file: str
    line: Optional[int]  # None: the file as a whole
    severity: str  # "error" or "warning"
    code: str  # short and stable: "data-size", "unread-key", ...
    message: str
    def __init__(self, file: str, line: Optional[int], severity: str, code: str,
                 message: str) -> None: ...
    def to_dict(self) -> dict[str, Any]: ...

class CheckResult(list[Finding]):
    """The findings of check(), in the order `varnholt check` prints them."""
    checked: int
    strict: bool
    @property
    def errors(self) -> list[Finding]: ...
    @property
    def warnings(self) -> list[Finding]: ...
    @property
    def ok(self) -> bool:
        """No errors (with strict, no warnings either): the command's exit status 0."""

def check(path: Union[StrPath, Sequence[StrPath]], strict: bool = False) -> CheckResult:
    """The findings of `varnholt check` for headers, data files and directories.

    ValueError when every path is a directory with no header below it.
    """

def read_header(path: StrPath) -> Header:
    """Reads the ENVI header of a data file (or the header itself).

    Raises FileNotFoundError (no file, no header), ValueError (not ENVI),
    OSError (other failures).
    """

def update_header(path: StrPath, *, reset_scale_factor: bool = False, **values: Any) -> Header:
    """Changes header values (keyword arguments named like Header's) and rewrites the header.

    On object storage two writers of one object at once can overwrite each
    other's changes (see Header.save).
    """

class ResampledLibrary:
    """Spectra resampled in memory, ready for write_library."""
    spectra: npt.NDArray[np.float64]
    names: list[Optional[str]]
    wavelengths: npt.NDArray[np.float64]
    fwhm: npt.NDArray[np.float64]
    units: str
    band_names: list[str]  # of response functions; empty for Gaussian bands
    def __len__(self) -> int: ...

Bands = Union[None, int, slice, tuple[int, int]]
DType = Union[str, npt.DTypeLike]
Missing = Optional[str]

class SpectralLibrary:
    """An ENVI spectral library, opened by its data file."""

    def __init__(self, path: StrPath) -> None: ...
    @property
    def path(self) -> str: ...
    @property
    def header_path(self) -> str: ...
    @property
    def header(self) -> Header: ...
    @property
    def names(self) -> list[str]: ...
    @property
    def wavelengths(self) -> npt.NDArray[np.float64]: ...
    @property
    def wavelength_units(self) -> str: ...
    @property
    def data_type(self) -> int: ...
    @property
    def byte_order(self) -> int: ...
    @property
    def samples(self) -> int: ...
    @property
    def fwhm(self) -> npt.NDArray[np.float64]: ...
    @property
    def bbl(self) -> npt.NDArray[np.float64]: ...
    @property
    def data_ignore_value(self) -> Optional[float]: ...
    @property
    def header_offset(self) -> int: ...
    @property
    def entries(self) -> Mapping[str, str]:
        """Every header entry's text as written, by key ("data_ignore_value"); read-only."""
    def __len__(self) -> int: ...
    def __getitem__(self, key: Key) -> npt.NDArray[np.float64]:
        """One spectrum as float64; IndexError or KeyError (with close names)."""
    def spectrum(
        self, key: Key, missing: Optional[Literal["nan", "mask"]] = None
    ) -> Union[npt.NDArray[np.float64], np.ma.MaskedArray[Any, Any]]:
        """One spectrum as float64; missing values as NaN or masked on request."""
    def __contains__(self, name: object) -> bool: ...
    def __iter__(self) -> Iterator[tuple[Optional[str], npt.NDArray[np.float64]]]: ...
    def raw(self, key: Key) -> npt.NDArray[Any]:
        """The stored samples of one spectrum, in their dtype and byte order."""
    def resample(
        self,
        target: Union[StrPath, tuple[npt.ArrayLike, Optional[npt.ArrayLike]]],
        *,
        source_fwhm: Optional[StrPath] = None,
        target_units: str = "",
        fwhm: Optional[float] = None,
        use_source_fwhm: bool = True,
    ) -> ResampledLibrary:
        """The spectra resampled to `target` (as Resampler takes it); missing values are NaN."""
    def to_numpy(self, dtype: DType = ..., missing: Missing = None) -> Any:
        """Every spectrum, shape (spectra, samples), read in one pass: float64 (the
        default), numpy.float32, or "stored" (the stored type, native byte order).
        missing="nan" (float dtypes) or "mask" (a numpy.ma.MaskedArray) marks missing
        values, judged on the stored samples."""
    def to_xarray(self) -> Any:
        """The library as an xarray.DataArray (spectrum, wavelength) with name, wavelength,
        fwhm and bbl coordinates and the header's values in attrs (needs python3-xarray)."""
    @property
    def metadata(self) -> list[dict[str, str]]:
        """The metadata table beside the library (NAME.metadata.csv): one dict per
        spectrum, "name" first; empty when there is none."""
    def to_pandas(self) -> Any:
        """The metadata table as a pandas DataFrame (needs python3-pandas)."""
    def match(
        self,
        spectrum: npt.ArrayLike,
        wavelengths: Optional[npt.ArrayLike] = None,
        fwhm: Optional[npt.ArrayLike] = None,
        *,
        units: str = "",
        method: str = "angle",
        top: int = 5,
        continuum_removed: bool = False,
        range: Optional[str] = None,
        ignore_value: Optional[float] = None,
    ) -> list[tuple[str, float]]:
        """The best `top` (name, score) pairs, best first; the library is resampled
        to `wavelengths` when given."""


class Image:
    """An ENVI image, opened by its data file (or its header).

    Arrays are shaped as GDAL's ReadAsArray: read() and window() give
    (bands, lines, samples), band() (lines, samples), pixel() (bands,),
    line() (bands, samples). dtype="float64" (the default) converts the
    samples; dtype="stored" (or .dtype) gives them as stored, in this
    machine's byte order. missing="nan" (float64) makes missing values NaN;
    missing="mask" gives a numpy.ma.MaskedArray. A value is missing when it
    equals the data ignore value (in the stored type), is NaN, or lies in a
    band bbl marks 0. IndexError for positions outside the image.
    """

    def __init__(self, path: StrPath) -> None: ...
    @property
    def path(self) -> str: ...
    @property
    def header_path(self) -> str: ...
    @property
    def header(self) -> Header: ...
    @property
    def shape(self) -> tuple[int, int, int]:
        """(bands, lines, samples)."""
    @property
    def samples(self) -> int: ...
    @property
    def lines(self) -> int: ...
    @property
    def bands(self) -> int: ...
    @property
    def dtype(self) -> np.dtype[Any]:
        """The stored samples' numpy type, in this machine's byte order."""
    @property
    def data_type(self) -> int: ...
    @property
    def byte_order(self) -> int: ...
    @property
    def interleave(self) -> str:
        """'bsq', 'bil' or 'bip'."""
    @property
    def header_offset(self) -> int: ...
    @property
    def data_ignore_value(self) -> Optional[float]: ...
    @property
    def wavelengths(self) -> npt.NDArray[np.float64]: ...
    @property
    def fwhm(self) -> npt.NDArray[np.float64]: ...
    @property
    def bbl(self) -> npt.NDArray[np.float64]: ...
    def pixel(self, x: int, y: int, *, dtype: DType = "float64",
              missing: Missing = None) -> npt.NDArray[Any]:
        """The spectrum of pixel (x, y): shape (bands,)."""
    def band(self, band: int, *, dtype: DType = "float64",
             missing: Missing = None) -> npt.NDArray[Any]:
        """One band: shape (lines, samples)."""
    def line(self, y: int, *, dtype: DType = "float64",
             missing: Missing = None) -> npt.NDArray[Any]:
        """Line y of every band: shape (bands, samples)."""
    def window(self, x0: int, y0: int, width: int, height: int, bands: Bands = None, *,
               dtype: DType = "float64", missing: Missing = None) -> npt.NDArray[Any]:
        """A window: shape (bands, height, width); bands None (all), an int, a
        slice of step 1 or a (first, count) pair."""
    def read(self, *, dtype: DType = "float64", missing: Missing = None) -> npt.NDArray[Any]:
        """Every sample: shape (bands, lines, samples)."""

def convert(
    data: Union[bytes, bytearray, memoryview, npt.NDArray[Any]],
    data_type: int,
    byte_order: int = 0,
) -> npt.NDArray[np.float64]:
    """Raw samples of an ENVI data type to float64, as CreateSpectral converts them."""

def write_library(
    path: StrPath,
    spectra: npt.ArrayLike,
    names: Sequence[str],
    wavelengths: Optional[npt.ArrayLike],
    units: Optional[str] = None,
    data_type: int = 4,
    byte_order: int = 0,
    description: Optional[str] = None,
    *,
    force: bool = False,
) -> SpectralLibrary:
    """Writes a new ENVI spectral library (spectra of shape (spectra, samples)).

    Raises FileExistsError (exists, force off), ValueError (refused request),
    OSError (write failure).
    """

class Resampler:
    """Resamples spectra of the source's bands to a target's bands. Picklable (as the
    arguments that made it; file targets are read again where it is unpickled)."""
    def __init__(
        self,
        source_wavelengths: npt.ArrayLike,
        target: Union[StrPath, tuple[npt.ArrayLike, Optional[npt.ArrayLike]]],
        source_fwhm: Optional[npt.ArrayLike] = None,
        source_units: str = "",
        target_units: str = "",
        *,
        fwhm: Optional[float] = None,
        use_source_fwhm: bool = True,
        ignore_value: Optional[float] = None,
        data_type: int = 5,
    ) -> None: ...
    def __call__(self, spectra: npt.ArrayLike) -> npt.NDArray[np.float64]:
        """Resamples an array whose last axis is the source bands; missing bands are NaN."""
    @property
    def matrix(self) -> Any:
        """scipy.sparse.csr_matrix (target, source) with SciPy, else a dense numpy array."""
    @property
    def missing(self) -> npt.NDArray[np.int64]: ...
    @property
    def wavelengths(self) -> npt.NDArray[np.float64]: ...
    @property
    def fwhm(self) -> npt.NDArray[np.float64]: ...
    @property
    def names(self) -> list[str]: ...

def resample_image(
    input: StrPath,
    output: StrPath,
    target: Union[StrPath, tuple[npt.ArrayLike, Optional[npt.ArrayLike]]],
    *,
    source_fwhm: Optional[StrPath] = None,
    target_units: str = "",
    fwhm: Optional[float] = None,
    use_source_fwhm: bool = True,
    data_type: int = 4,
    interleave: Optional[str] = None,
    threads: int = 0,
    force: bool = False,
) -> dict[str, int]:
    """Resamples every pixel of an image into a new image, streamed line by line."""

def references(
    path: StrPath, *, chunk_lines: Optional[int] = None, url: Optional[str] = None
) -> dict[str, Any]:
    """The reference description (JSON version 1) that opens an image or library as a
    Zarr array; ValueError for what Zarr cannot describe, OSError for short data."""

def open_image(
    path: StrPath,
    chunks: Union[None, str, dict[str, int]] = None,
    *,
    dtype: Any = "stored",
    missing: Optional[str] = None,
) -> Any:
    """An image as an xarray.DataArray (band, y, x), lazily as Dask chunks with `chunks`;
    coordinates wavelength, fwhm, bbl and (north-up maps) x, y; header values in attrs."""


class SpectrumFile:
    name: str
    values: npt.NDArray[np.float64]
    wavelengths: npt.NDArray[np.float64]
    units: str
    fwhm: npt.NDArray[np.float64]
    format: str
    quantity: str
    percent: bool
    metadata: dict[str, str]

def read_spectrum_file(
    path: StrPath,
    format: str = "auto",
    *,
    column: Optional[str] = None,
    keep_percent: bool = False,
    overlap: str = "keep",
    wavelengths: Optional[StrPath] = None,
    fwhm: Optional[StrPath] = None,
) -> SpectrumFile:
    """One USGS, ECOSTRESS, SVC or PSR spectrum file, recognised by content."""

def import_library(
    out: StrPath,
    paths: Union[StrPath, Sequence[StrPath]],
    *,
    format: str = "auto",
    column: Optional[str] = None,
    keep_percent: bool = False,
    overlap: str = "keep",
    wavelengths: Optional[StrPath] = None,
    fwhm: Optional[StrPath] = None,
    recursive: bool = False,
    resample_like: Optional[StrPath] = None,
    resample_bands: Optional[StrPath] = None,
    resample_srf: Optional[StrPath] = None,
    data_type: int = 5,
    force: bool = False,
) -> SpectralLibrary:
    """A new library of spectrum files and folders, with its metadata table."""
LibraryOrArray = Union[SpectralLibrary, npt.ArrayLike]

def spectral_angles(
    data: npt.ArrayLike, library_or_array: LibraryOrArray, *, ignore_value: Optional[float] = None
) -> npt.NDArray[np.float64]:
    """Angles (radians), shape data.shape[:-1] + (spectra,); NaN without a score."""

def spectral_divergence(
    data: npt.ArrayLike, library_or_array: LibraryOrArray, *, ignore_value: Optional[float] = None
) -> npt.NDArray[np.float64]:
    """Spectral information divergence, shaped as spectral_angles; ValueError for
    negative spectra."""

def continuum_removed(
    spectra: npt.ArrayLike, wavelengths: npt.ArrayLike
) -> npt.NDArray[np.float64]:
    """Each spectrum divided by its upper convex hull over wavelength."""

def classify(
    image_path: StrPath,
    library_path: Union[StrPath, SpectralLibrary],
    output_path: StrPath,
    *,
    method: str = "angle",
    max_score: Optional[float] = None,
    ignore_value: Optional[float] = None,
    names: Optional[Sequence[str]] = None,
    continuum_removed: bool = False,
    range: Optional[str] = None,
    scores: Optional[StrPath] = None,
    threads: int = 0,
    force: bool = False,
) -> dict[str, Any]:
    """Writes an ENVI classification image; the pixels per class, Unclassified first."""

def classify_array(
    cube: npt.ArrayLike,
    library: Union[StrPath, SpectralLibrary],
    wavelengths: Optional[npt.ArrayLike] = None,
    fwhm: Optional[npt.ArrayLike] = None,
    *,
    units: str = "",
    bbl: Optional[npt.ArrayLike] = None,
    method: str = "angle",
    max_score: Optional[float] = None,
    continuum_removed: bool = False,
    range: Optional[str] = None,
    ignore_value: Optional[float] = None,
    threads: int = 0,
) -> tuple[npt.NDArray[Any], npt.NDArray[np.float64]]:
    """(classes, scores) of shape cube.shape[:-1]: classes uint8 (or uint16 beyond
    255 spectra), 0 Unclassified; scores NaN without a score."""
