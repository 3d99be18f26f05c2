"""Zarr references of ENVI files: every corpus image and library, and
generated files of each interleave, byte order and header offset, opened by
xarray through fsspec's reference file system, locally and from nginx on
127.0.0.1, must give GDAL's arrays; with Dask chunks too. Refusals name what
a Zarr array cannot describe."""

import json
import os
import pathlib
import shutil
import subprocess

import numpy as np
import pytest

import varnholt
from conftest import corpus_dir, write
from web_server import nginx_serving

gdal = pytest.importorskip("osgeo.gdal")
xarray = pytest.importorskip("xarray", reason="xarray missing (Debian: python3-xarray)")
pytest.importorskip("zarr", reason="zarr missing (Debian: python3-zarr)")
pytest.importorskip("fsspec", reason="fsspec missing (Debian: python3-fsspec)")
gdal.UseExceptions()

RUN_LIMIT = 60


def open_references(refs, **options):
    return xarray.open_dataset(
        "reference://", engine="zarr", mask_and_scale=False,
        backend_kwargs={"consolidated": False, "storage_options": {"fo": refs}}, **options)


def gdal_array(path):
    """GDAL's (band, y, x) array of an image."""
    dataset = gdal.Open(str(path))
    array = dataset.ReadAsArray()
    return array.reshape((dataset.RasterCount, dataset.RasterYSize, dataset.RasterXSize))


def as_gdal_order(data, library):
    """The references' array in GDAL's order: (band, y, x), a library as one band."""
    if library:
        return data.transpose("spectrum", "wavelength").values[np.newaxis]
    return data.transpose("band", "y", "x").values


def check_equal(refs, expected, library, chunks=None):
    options = {} if chunks is None else {"chunks": chunks}
    with open_references(refs, **options) as dataset:
        data = dataset["data"]
        if chunks is not None:
            assert data.chunks is not None
        values = as_gdal_order(data, library)
    assert values.dtype == expected.dtype
    np.testing.assert_array_equal(values, expected)


def data_files(root):
    """(data file, header) of every header of the corpus whose data file is there."""
    found = []
    for header in sorted(root.rglob("*.hdr")):
        stem = header.name[:-len(".hdr")]
        beside = [path for path in header.parent.iterdir()
                  if path != header and path.suffix.lower() != ".hdr"
                  and (path.name == stem or path.name == pathlib.Path(stem).stem
                       or path.name.startswith(stem + "."))]
        if len(beside) == 1 and beside[0].is_file():
            found.append((beside[0], header))
    return found


def is_library(header):
    return any(line.split("=", 1)[1].strip().lower() == "envi spectral library"
               for line in header.read_text(errors="replace").splitlines()
               if line.lower().replace(" ", "").startswith("filetype="))


def as_standard_copy(data, header, work):
    """A copy of a library whose file type says ENVI Standard, which GDAL reads."""
    work.mkdir(parents=True, exist_ok=True)
    copy = work / data.name
    shutil.copy(data, copy)
    lines = header.read_bytes().decode("latin-1").splitlines()
    lines = ["file type = ENVI Standard" if line.lower().replace(" ", "").startswith("filetype=")
             else line for line in lines]
    (work / header.name).write_bytes("\n".join(lines).encode("latin-1") + b"\n")
    return copy


def corpus_cases():
    root = corpus_dir()
    if root is None:
        return []
    return [pytest.param(data, header, id=str(data.relative_to(root)))
            for data, header in data_files(root)]


def test_the_corpus_has_images_and_libraries(corpus):
    kinds = [is_library(header) for _, header in data_files(corpus)]
    assert kinds.count(True) >= 11 and kinds.count(False) >= 5


@pytest.mark.parametrize("data, header", corpus_cases())
def test_corpus_file_equals_gdal(data, header, tmp_path):
    library = is_library(header)
    expected = gdal_array(as_standard_copy(data, header, tmp_path / "copy") if library else data)
    refs = varnholt.references(data)
    check_equal(refs, expected, library)
    # Small chunks that leave a partial last one, read lazily by Dask.
    check_equal(varnholt.references(data, chunk_lines=3), expected, library, chunks={})


def test_corpus_served_by_nginx(corpus, tmp_path):
    pytest.importorskip("aiohttp", reason="aiohttp missing (Debian: python3-aiohttp)")
    with nginx_serving(corpus, tmp_path / "nginx") as url:
        for data, header in data_files(corpus):
            library = is_library(header)
            local = as_standard_copy(data, header, tmp_path / data.parent.name) if library else data
            served = f"{url}/{data.relative_to(corpus)}"
            refs = varnholt.references(data, url=served, chunk_lines=4)
            # Every chunk that is not stored inline names the served file.
            assert {ref[0] for ref in refs["refs"].values() if isinstance(ref, list)} == {served}
            check_equal(refs, gdal_array(local), library, chunks={})


# (ENVI data type, numpy type) of every type the library reads.
TYPES = [(1, "u1"), (2, "i2"), (3, "i4"), (4, "f4"), (5, "f8"), (12, "u2"), (13, "u4"),
         (14, "i8"), (15, "u8")]
ORDER = {"bsq": ("band", "y", "x"), "bil": ("y", "band", "x"), "bip": ("y", "x", "band")}


def generated(path, cube, interleave, byte_order, offset=0, extra=""):
    """An image of `cube` (band, y, x) stored as `interleave` with `offset`
    bytes of header before the samples."""
    bands, lines, samples = cube.shape
    stored = np.transpose(cube, {"bsq": (0, 1, 2), "bil": (1, 0, 2), "bip": (1, 2, 0)}[interleave])
    dtype = cube.dtype.newbyteorder(">" if byte_order else "<")
    write(path, b"\xa5" * offset + np.ascontiguousarray(stored, dtype=dtype).tobytes())
    data_type = next(code for code, kind in TYPES if np.dtype(kind) == cube.dtype)
    write(str(path) + ".hdr",
          f"ENVI\nsamples = {samples}\nlines = {lines}\nbands = {bands}\nheader offset = {offset}\n"
          f"file type = ENVI Standard\ndata type = {data_type}\ninterleave = {interleave}\n"
          f"byte order = {byte_order}\n{extra}")
    return path


@pytest.mark.parametrize("interleave", ["bsq", "bil", "bip"])
@pytest.mark.parametrize("byte_order", [0, 1])
def test_generated_images_equal_gdal(interleave, byte_order, tmp_path):
    rng = np.random.default_rng(7)
    for data_type, kind in TYPES:
        cube = rng.integers(0, 120, size=(3, 7, 5)).astype(kind)
        for offset in (0, 13):
            path = generated(tmp_path / f"t{data_type}_{offset}.img", cube, interleave, byte_order,
                             offset)
            # GDAL 3.6 reads no 64-bit integers from ENVI files.
            expected = cube if data_type in (14, 15) else gdal_array(path)
            np.testing.assert_array_equal(expected, cube)
            for chunk_lines in (None, 1, 3, 7, 100):
                refs = varnholt.references(path, chunk_lines=chunk_lines)
                zarray = json.loads(refs["refs"]["data/.zarray"])
                assert zarray["dtype"] == np.dtype(kind).newbyteorder(
                    ">" if byte_order else "<").str
                assert json.loads(refs["refs"]["data/.zattrs"])["_ARRAY_DIMENSIONS"] == list(
                    ORDER[interleave])
                check_equal(refs, expected, False, chunks=None if chunk_lines else {})


def test_header_values_are_attributes_and_coordinates(tmp_path):
    cube = np.arange(2 * 3 * 4, dtype="f4").reshape(2, 3, 4)
    cube[1, 2, 3] = -9999
    path = generated(tmp_path / "scene.img", cube, "bil", 0, extra=(
        "wavelength units = Nanometers\nwavelength = {450.5, 550}\nfwhm = {10, 12.5}\n"
        "bbl = {1, 0}\ndata ignore value = -9999\nband names = {blue, green}\n"
        "map info = {UTM, 1, 1, 500000, 4000000, 30, 30, 33, North, WGS-84}\n"
        "description = {a scene, with commas}\n"))
    refs = varnholt.references(path)
    with xarray.open_dataset("reference://", engine="zarr", backend_kwargs={
            "consolidated": False, "storage_options": {"fo": refs}}) as dataset:
        data = dataset["data"]
        assert data.dims == ("y", "band", "x")
        np.testing.assert_array_equal(data["wavelength"], [450.5, 550])
        assert data["wavelength"].attrs["units"] == "Nanometers"
        np.testing.assert_array_equal(data["fwhm"], [10, 12.5])
        np.testing.assert_array_equal(data["bbl"], [1, 0])
        assert data.attrs["band_names"] == ["blue", "green"]
        assert data.attrs["map_info"][0] == "UTM" and data.attrs["map_info"][5] == "30"
        assert data.attrs["description"] == "a scene, with commas"
        assert "interleave" not in data.attrs and "header_offset" not in data.attrs
        # Decoded by default: the data ignore value is masked.
        values = data.transpose("band", "y", "x").values
        assert np.isnan(values[1, 2, 3]) and np.isnan(values).sum() == 1


def test_library_dimensions_and_names(tmp_path):
    spectra = np.arange(3 * 4, dtype="<f8").reshape(3, 4)
    path = write(tmp_path / "lib.sli", spectra.tobytes())
    write(tmp_path / "lib.hdr",
          "ENVI\nsamples = 4\nlines = 3\nbands = 1\nfile type = ENVI Spectral Library\n"
          "data type = 5\ninterleave = bsq\nbyte order = 0\n"
          "wavelength = {400, 500, 600, 700}\nspectra names = {Kaolinite, Calcite, Quartz, sand}\n"
          "spectra names = {Kaolinite, Calcite, Quartz}\n")
    with open_references(varnholt.references(path)) as dataset:
        data = dataset["data"]
        assert data.dims == ("spectrum", "wavelength")
        assert list(data["name"].values) == ["Kaolinite", "Calcite", "Quartz"]
        np.testing.assert_array_equal(data["wavelength"], [400, 500, 600, 700])
        np.testing.assert_array_equal(data.values, spectra)


@pytest.mark.parametrize("data_type, ignore, fill", [
    (2, "-9999", -9999), (2, " -9999 (none)", None), (2, "1.5", None), (12, "-1", None), (4, "-1.23e34", -1.2300000156674078e34),
    (4, "NaN", None), (5, "-1.23e34", -1.23e34), (1, "255", 255), (1, "256", None)])
def test_fill_value_is_the_ignore_value_as_stored(data_type, ignore, fill, tmp_path):
    kind = dict(TYPES)[data_type]
    path = generated(tmp_path / "t.img", np.zeros((1, 2, 2), dtype=kind), "bsq", 0,
                     extra=f"data ignore value = {ignore}\n")
    assert json.loads(varnholt.references(path)["refs"]["data/.zarray"])["fill_value"] == fill


@pytest.mark.parametrize("extra, data_type, words", [
    ("file compression = 1\n", 4, "compressed"),
    ("major frame offsets = {0, 12}\n", 4, "frame offsets"),
    ("", 6, "data type 6"),
    ("interleave = bsx\n", 4, "interleave 'bsx'"),
])
def test_what_zarr_cannot_describe_is_refused(extra, data_type, words, tmp_path):
    path = generated(tmp_path / "t.img", np.zeros((2, 2, 2), dtype="f4"), "bsq", 0, extra=extra)
    if data_type != 4:
        text = pathlib.Path(str(path) + ".hdr").read_text().replace("data type = 4",
                                                                    f"data type = {data_type}")
        write(str(path) + ".hdr", text)
    with pytest.raises(ValueError, match=words):
        varnholt.references(path)


def test_a_short_data_file_and_a_path_without_url_are_refused(tmp_path):
    path = generated(tmp_path / "t.img", np.zeros((2, 2, 2), dtype="f4"), "bsq", 0)
    with open(path, "r+b") as data:
        data.truncate(31)
    with pytest.raises(OSError, match="holds 31 bytes; its header describes 32"):
        varnholt.references(path)
    with pytest.raises(ValueError, match="chunks need at least one line"):
        varnholt.references(path, chunk_lines=0)
    gdal.FileFromMemBuffer("/vsimem/refs/t.img", np.zeros(8, "f4").tobytes())
    gdal.FileFromMemBuffer("/vsimem/refs/t.hdr", pathlib.Path(str(path) + ".hdr").read_bytes())
    try:
        with pytest.raises(ValueError, match="no URL"):
            varnholt.references("/vsimem/refs/t.img")
        refs = varnholt.references("/vsimem/refs/t.img", url="http://example.invalid/t.img")
        assert refs["refs"]["data/0.0.0"] == ["http://example.invalid/t.img", 0, 16]
    finally:
        gdal.Unlink("/vsimem/refs/t.img")
        gdal.Unlink("/vsimem/refs/t.hdr")


def test_relative_paths_become_absolute(tmp_path, monkeypatch):
    generated(tmp_path / "t.img", np.zeros((1, 2, 2), dtype="f4"), "bsq", 0)
    monkeypatch.chdir(tmp_path)
    assert varnholt.references("t.img")["refs"]["data/0.0.0"][0] == str(tmp_path / "t.img")


def test_command_writes_what_python_gives(tmp_path):
    command = os.environ.get("VARNHOLT_COMMAND")
    if not command:
        pytest.skip("the command is not built")
    path = generated(tmp_path / "t.img", np.arange(12, dtype="i2").reshape(1, 3, 4), "bip", 1)
    out = tmp_path / "refs.json"
    done = subprocess.run([command, "references", str(path), "-o", str(out), "--chunk-lines", "2"],
                          capture_output=True, text=True, timeout=RUN_LIMIT, check=False)
    assert done.returncode == 0, done.stderr
    assert json.loads(out.read_text()) == varnholt.references(path, chunk_lines=2)
    write(str(path) + ".hdr", pathlib.Path(str(path) + ".hdr").read_text() + "file compression = 1\n")
    done = subprocess.run([command, "references", str(path)], capture_output=True, text=True,
                          timeout=RUN_LIMIT, check=False)
    assert done.returncode == 1
    assert done.stderr.startswith(f"varnholt: cannot describe {path} as a Zarr array: its data "
                                  "file is compressed")
