"""varnholt.Image against GDAL's ReadAsArray: every image of the corpus and
generated images of each interleave, byte order, header offset and data type;
the missing-sample rule; the refusals."""

import concurrent.futures
import pathlib

import numpy as np
import pytest

import varnholt
from conftest import corpus_dir, write

gdal = pytest.importorskip("osgeo.gdal", reason="GDAL's Python bindings (python3-gdal) missing")
gdal.UseExceptions()

NUMPY_TYPES = {1: "u1", 2: "i2", 3: "i4", 4: "f4", 5: "f8", 12: "u2", 13: "u4", 14: "i8",
               15: "u8"}


def corpus_images():
    """Headers of the corpus whose data file varnholt.Image opens."""
    root = corpus_dir()
    if root is None:
        return []
    found = []
    for header in sorted(root.rglob("*.hdr")):
        try:
            varnholt.Image(header)
        except (ValueError, OSError):  # a library, no data file, not ENVI
            continue
        found.append(header)
    return found


def same_as_gdal(image, dataset):
    """Every kind of read of `image` equals GDAL's reading of `dataset`."""
    whole = dataset.ReadAsArray()
    if whole.ndim == 2:
        whole = whole[np.newaxis]
    assert image.shape == whole.shape
    stored = image.read(dtype="stored")
    assert stored.dtype == whole.dtype.newbyteorder("=")
    np.testing.assert_array_equal(stored, whole)
    as_float = image.read()
    assert as_float.dtype == np.float64
    np.testing.assert_array_equal(as_float, whole.astype(np.float64))
    bands, lines, samples = image.shape
    for band in {0, bands // 2, bands - 1}:
        np.testing.assert_array_equal(image.band(band),
                                      dataset.GetRasterBand(band + 1).ReadAsArray())
    for x, y in {(0, 0), (samples - 1, lines - 1), (samples // 2, lines // 3)}:
        np.testing.assert_array_equal(image.pixel(x, y, dtype=image.dtype),
                                      dataset.ReadAsArray(x, y, 1, 1)[..., 0, 0]
                                      if bands > 1 else dataset.ReadAsArray(x, y, 1, 1)[0])
        np.testing.assert_array_equal(image.line(y), whole[:, y, :])
    x0, y0 = samples // 3, lines // 4
    width, height = max(1, samples - x0 - 1), max(1, lines // 2)
    first, count = bands // 3, max(1, bands // 2)
    window = dataset.ReadAsArray(x0, y0, width, height,
                                 band_list=list(range(first + 1, first + count + 1)))
    if window.ndim == 2:
        window = window[np.newaxis]
    np.testing.assert_array_equal(image.window(x0, y0, width, height, (first, count)), window)
    np.testing.assert_array_equal(
        image.window(x0, y0, width, height, slice(first, first + count), dtype="stored"), window)


def test_the_corpus_has_images(corpus):
    assert len(corpus_images()) >= 10


@pytest.mark.parametrize("header", corpus_images(),
                         ids=lambda header: str(header.relative_to(corpus_dir()))
                         if isinstance(header, pathlib.Path) else "")
def test_corpus_image_equals_gdal(header):
    image = varnholt.Image(header)
    same_as_gdal(image, gdal.Open(image.path))
    assert image.header.samples == image.samples
    assert image.header.header_path == image.header_path


def write_image(directory, cube, interleave, data_type, byte_order, offset, extra=""):
    """scene.img and scene.hdr for `cube` (bands, lines, samples)."""
    order = {"bsq": (0, 1, 2), "bil": (1, 0, 2), "bip": (1, 2, 0)}[interleave]
    dtype = np.dtype(NUMPY_TYPES[data_type]).newbyteorder(">" if byte_order else "<")
    data = b"\x7f" * offset + np.ascontiguousarray(cube.transpose(order)).astype(dtype).tobytes()
    bands, lines, samples = cube.shape
    path = write(directory / "scene.img", data)
    write(directory / "scene.hdr",
          f"ENVI\nsamples = {samples}\nlines = {lines}\nbands = {bands}\n"
          f"header offset = {offset}\nfile type = ENVI Standard\ndata type = {data_type}\n"
          f"interleave = {interleave}\nbyte order = {byte_order}\n{extra}")
    return path


@pytest.mark.parametrize("interleave", ["bsq", "bil", "bip"])
@pytest.mark.parametrize("data_type", [1, 2, 3, 4, 5, 12, 13, 14, 15])
@pytest.mark.parametrize("byte_order", [0, 1])
def test_generated_image_equals_gdal(tmp_path, interleave, data_type, byte_order):
    cube = np.arange(4 * 5 * 6, dtype=np.float64).reshape(4, 5, 6) * 2 + 1
    if data_type in (2, 3, 14):
        cube -= 100
    if data_type in (4, 5):
        cube = cube / 8 - 20
    path = write_image(tmp_path, cube, interleave, data_type, byte_order, offset=13)
    image = varnholt.Image(path)
    assert (image.interleave, image.byte_order, image.header_offset) == (interleave, byte_order, 13)
    assert image.dtype == np.dtype(NUMPY_TYPES[data_type]).newbyteorder("=")
    np.testing.assert_array_equal(image.read(), cube)
    np.testing.assert_array_equal(image.read(dtype="stored"), cube.astype(image.dtype))
    if data_type in (14, 15):
        return  # this GDAL's ENVI driver reads no 64-bit integers: numpy's reading only
    same_as_gdal(image, gdal.Open(path))


def test_missing_values_are_nan_or_masked_on_request(tmp_path):
    cube = np.arange(3 * 2 * 2, dtype=np.float64).reshape(3, 2, 2)
    cube[:, 0, 0] = -9999
    cube[2, 1, 1] = np.nan
    path = write_image(tmp_path, cube, "bip", 4, 0, 0,
                       "data ignore value = -9999\nbbl = {1, 0, 1}\n")
    image = varnholt.Image(path)
    assert image.data_ignore_value == -9999
    np.testing.assert_array_equal(image.bbl, [1, 0, 1])
    missing = np.zeros(cube.shape, dtype=bool)
    missing[:, 0, 0] = True
    missing[1] = True
    missing[2, 1, 1] = True
    raw = image.read()
    assert raw[0, 0, 0] == -9999  # as stored unless asked
    assert np.array_equal(np.isnan(image.read(missing="nan")), missing)
    masked = image.read(missing="mask", dtype="stored")
    assert isinstance(masked, np.ma.MaskedArray) and masked.dtype == np.float32
    np.testing.assert_array_equal(masked.mask, missing)
    np.testing.assert_array_equal(image.pixel(1, 0, missing="mask").mask, [False, True, False])
    with pytest.raises(ValueError, match="mask"):
        image.read(missing="nan", dtype="stored")
    with pytest.raises(ValueError, match="missing must be"):
        image.read(missing="zero")


def test_reads_on_several_threads_agree(tmp_path):
    cube = np.random.default_rng(1).integers(0, 60000, size=(7, 40, 30)).astype(np.float64)
    image = varnholt.Image(write_image(tmp_path, cube, "bil", 12, 1, 5))

    def window(i):
        x0, y0 = i % 20, i % 30
        return np.array_equal(image.window(x0, y0, 10, 10, (i % 4, 3)),
                              cube[i % 4:i % 4 + 3, y0:y0 + 10, x0:x0 + 10])

    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        assert all(pool.map(window, range(200)))


def test_bad_input_is_one_clear_error(tmp_path):
    cube = np.zeros((2, 3, 4))
    path = write_image(tmp_path, cube, "bsq", 2, 0, 0)
    image = varnholt.Image(path)
    for call in (lambda: image.pixel(4, 0), lambda: image.pixel(0, -1), lambda: image.band(2),
                 lambda: image.line(3), lambda: image.window(2, 0, 3, 1),
                 lambda: image.window(0, 0, 1, 1, (1, 2)),
                 lambda: image.window(0, 0, 10**9, 10**9)):
        with pytest.raises(IndexError, match="outside the image of 4 samples, 3 lines and 2 bands"):
            call()
    with pytest.raises(ValueError, match="dtype must be float64 or the stored type int16"):
        image.read(dtype="float32")

    # The header's own path opens the image beside it.
    assert varnholt.Image(tmp_path / "scene.hdr").path == path

    truncated = pathlib.Path(path).read_bytes()[:-1]
    write(tmp_path / "short.img", truncated)
    write(tmp_path / "short.hdr", (tmp_path / "scene.hdr").read_text())
    with pytest.raises(OSError, match=r"holds 47 bytes; its header describes 48 \(4 samples x 3 "
                                      r"lines x 2 bands x 2 bytes\): the data file is too short"):
        varnholt.Image(tmp_path / "short.img")

    write(tmp_path / "alone.hdr", (tmp_path / "scene.hdr").read_text())
    with pytest.raises(FileNotFoundError, match="no data file beside the header"):
        varnholt.Image(tmp_path / "alone.hdr")
    with pytest.raises(FileNotFoundError):
        varnholt.Image(tmp_path / "absent.img")

    write(tmp_path / "lib.sli", bytes(24))
    write(tmp_path / "lib.hdr", "ENVI\nsamples = 3\nlines = 2\nbands = 2\ndata type = 4\n"
                                "file type = ENVI Spectral Library\n")
    with pytest.raises(ValueError, match=r"is a spectral library \(file type 'ENVI Spectral "
                                         r"Library'\), not an image; read it with "
                                         "varnholt.SpectralLibrary"):
        varnholt.Image(tmp_path / "lib.sli")

    write(tmp_path / "odd.img", bytes(48))
    write(tmp_path / "odd.hdr", (tmp_path / "scene.hdr").read_text()
          .replace("interleave = bsq", "interleave = bsl"))
    with pytest.raises(ValueError, match="interleave 'bsl'; it must be bsq, bil or bip"):
        varnholt.Image(tmp_path / "odd.img")
