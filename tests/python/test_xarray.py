"""Images and libraries as xarray arrays: every corpus image equal to GDAL's
ReadAsArray, at once and lazily through Dask chunks (local, in a zip archive
and from nginx); the header's values as coordinates and attributes; a
north-up map as x/y coordinates equal to GDAL's geotransform."""

import pickle
import subprocess
import sys
import zipfile

import numpy as np
import pytest

import varnholt
from conftest import SAMPLE_DATA, corpus_dir, write
from web_server import nginx_serving

gdal = pytest.importorskip("osgeo.gdal")
xarray = pytest.importorskip("xarray", reason="xarray missing (Debian: python3-xarray)")
pytest.importorskip("dask.array", reason="Dask missing (Debian: python3-dask)")
gdal.UseExceptions()


def corpus_images():
    """Every data file of the corpus that varnholt.Image opens."""
    root = corpus_dir()
    if root is None:
        return []
    found = []
    for header in sorted(root.rglob("*.hdr")):
        stem = header.name[:-len(".hdr")]
        for path in sorted(header.parent.iterdir()):
            if path == header or path.suffix.lower() == ".hdr" or not path.is_file():
                continue
            if path.name == stem or path.name.startswith(stem + ".") or path.stem == stem:
                try:
                    varnholt.Image(path)
                except ValueError:  # a spectral library
                    continue
                found.append(pytest.param(path, id=str(path.relative_to(root))))
    return found


def gdal_array(path):
    dataset = gdal.Open(str(path))
    return dataset.ReadAsArray().reshape(
        (dataset.RasterCount, dataset.RasterYSize, dataset.RasterXSize))


def test_the_corpus_has_images(corpus):
    assert len(corpus_images()) >= 5


@pytest.mark.parametrize("path", corpus_images())
def test_corpus_image_equals_gdal_at_once_and_in_chunks(path):
    expected = gdal_array(path)
    eager = varnholt.open_image(path)
    assert eager.dims == ("band", "y", "x") and eager.dtype == expected.dtype
    np.testing.assert_array_equal(eager.values, expected)
    lazy = varnholt.open_image(path, chunks={"band": 7, "y": 3, "x": 4})
    assert lazy.chunks is not None
    np.testing.assert_array_equal(lazy.values, expected)
    np.testing.assert_array_equal(varnholt.open_image(path, chunks="auto").values, expected)


def test_chunks_read_through_virtual_paths(tmp_path):
    archive = tmp_path / "scene.zip"
    with zipfile.ZipFile(archive, "w") as zipped:
        for name in ("scene.img", "scene.hdr"):
            zipped.write(SAMPLE_DATA / name, name)
    expected = gdal_array(SAMPLE_DATA / "scene.img")
    zipped_image = varnholt.open_image(f"/vsizip/{archive}/scene.img", chunks={"y": 2})
    np.testing.assert_array_equal(zipped_image.values, expected)
    with nginx_serving(SAMPLE_DATA, tmp_path / "nginx") as url:
        served = varnholt.open_image(f"/vsicurl/{url}/scene.img", chunks={"band": 1, "y": 3})
        np.testing.assert_array_equal(served.values, expected)


def generated(tmp_path, extra, interleave="bip", byte_order=1, offset=7):
    cube = np.arange(3 * 4 * 5, dtype="f4").reshape(3, 4, 5)
    cube[2, 1, 1] = -9999
    stored = np.transpose(cube, {"bsq": (0, 1, 2), "bil": (1, 0, 2), "bip": (1, 2, 0)}[interleave])
    data = write(tmp_path / "t.img", b"\0" * offset + np.ascontiguousarray(
        stored, dtype=">f4" if byte_order else "<f4").tobytes())
    write(tmp_path / "t.hdr", "ENVI\nsamples = 5\nlines = 4\nbands = 3\ndata type = 4\n"
          f"interleave = {interleave}\nbyte order = {byte_order}\nheader offset = {offset}\n"
          "file type = ENVI Standard\nwavelength units = Micrometers\n"
          "wavelength = {0.45, 0.55, 0.65}\nfwhm = {0.01, 0.01, 0.02}\nbbl = {1, 1, 0}\n"
          "data ignore value = -9999\n" + extra)
    return data, cube


def test_coordinates_attributes_and_missing_values(tmp_path):
    data, cube = generated(tmp_path, "map info = {UTM, 1.5, 2, 500000, 4000000, 30, 20, 33, "
                                     "North, WGS-84, units=Meters}\n")
    image = varnholt.open_image(data)
    np.testing.assert_array_equal(image.values, cube)
    np.testing.assert_array_equal(image["wavelength"], [0.45, 0.55, 0.65])
    assert image["wavelength"].attrs["units"] == "Micrometers"
    np.testing.assert_array_equal(image["bbl"], [1, 1, 0])
    assert image.attrs["map_info"][0] == "UTM" and image.attrs["data_ignore_value"] == -9999
    # Pixel centres from GDAL's geotransform of the same header.
    x0, dx, _, y0, _, dy = gdal.Open(data).GetGeoTransform()
    np.testing.assert_allclose(image["x"], x0 + dx * (np.arange(5) + 0.5))
    np.testing.assert_allclose(image["y"], y0 + dy * (np.arange(4) + 0.5))
    # The one missing-sample rule: the ignore value and the band bbl marks 0.
    masked = varnholt.open_image(data, chunks={"y": 1}, dtype="float64", missing="nan").values
    assert np.isnan(masked[2]).all() and np.isnan(masked).sum() == 20


def test_a_rotated_map_gives_no_x_and_y(tmp_path):
    data, _ = generated(tmp_path, "map info = {UTM, 1, 1, 500000, 4000000, 30, 30, 33, North, "
                                  "WGS-84, rotation=30.0}\n")
    image = varnholt.open_image(data)
    assert "x" not in image.coords and "y" not in image.coords
    assert image.attrs["map_info"][-1] == "rotation=30.0"


def test_lazy_images_pickle_and_compute_on_processes(tmp_path):
    data, cube = generated(tmp_path, "", interleave="bil", byte_order=0, offset=0)
    lazy = varnholt.open_image(data, chunks={"y": 1})
    again = pickle.loads(pickle.dumps(lazy))
    np.testing.assert_array_equal(again.compute(scheduler="processes").values, cube)
    assert pickle.loads(pickle.dumps(varnholt.Image(data))).shape == (3, 4, 5)


def test_library_to_xarray():
    library = varnholt.SpectralLibrary(SAMPLE_DATA / "surfaces.sli")
    spectra = library.to_xarray()
    assert spectra.dims == ("spectrum", "wavelength")
    np.testing.assert_array_equal(spectra.values, library.to_numpy())
    assert list(spectra["name"].values) == library.names
    np.testing.assert_array_equal(spectra["wavelength"], library.wavelengths)
    assert spectra["wavelength"].attrs["units"] == library.wavelength_units
    assert "samples" not in spectra.attrs


def test_without_xarray_or_dask_the_call_names_the_package():
    script = ("import sys; sys.modules['xarray'] = None; sys.modules['dask'] = None\n"
              "import varnholt\n"
              "try:\n    varnholt.open_image(sys.argv[1])\nexcept ImportError as e:\n"
              "    print(e)\n")
    done = subprocess.run([sys.executable, "-c", script, str(SAMPLE_DATA / "scene.img")],
                          capture_output=True, text=True, timeout=60, check=True)
    assert "python3-xarray" in done.stdout
