"""The GDAL plugin in GDAL's own programs and bindings: every spectral library
of the corpus through gdalinfo, osgeo.gdal and rasterio, compared with
Spectral Python bit for bit, locally, in a zip archive and on nginx (started
on 127.0.0.1 by the test); GDAL's command-line programs on a library; and the
refusals as GDAL prints them. The build's plugin directory comes in through
GDAL_DRIVER_PATH, set before GDAL is loaded."""

import json
import pathlib
import re
import shutil
import subprocess
import sys
import zipfile

import numpy as np
import pytest

from conftest import ROOT, SAMPLE_DATA, write
from web_server import nginx_serving

gdal = pytest.importorskip("osgeo.gdal")
rasterio = pytest.importorskip("rasterio")
envi = pytest.importorskip("spectral.io.envi")
# A library has no map coordinates, which rasterio warns about.
pytestmark = pytest.mark.filterwarnings("ignore::rasterio.errors.NotGeoreferencedWarning")

GDALINFO = shutil.which("gdalinfo") or "/usr/bin/gdalinfo"
RUN_LIMIT = 60


def run(*argv):
    return subprocess.run(argv, capture_output=True, text=True, timeout=RUN_LIMIT, check=False)


def corpus_libraries(corpus):
    """(data file, header) of every spectral library of the corpus that has its data."""
    found = []
    for header in sorted(corpus.rglob("*.hdr")):
        text = header.read_bytes().decode("latin-1").lower()
        if not re.search(r"^file type\s*=\s*envi spectral library", text, re.M):
            continue
        stem = header.with_suffix("")
        data = next((path for path in (stem, stem.with_suffix(".sli")) if path.is_file()), None)
        if data is not None and data != header:
            found.append((data, header))
    return found


@pytest.fixture
def libraries(corpus):
    found = corpus_libraries(corpus)
    assert len(found) >= 11, found
    return found


def native(array):
    return array.astype(array.dtype.newbyteorder("="), copy=False)


def spectral_python(data, header):
    """The spectra, names and wavelengths of Spectral Python, which numbers the
    spectra of a header that names none (the driver's names are then empty)."""
    library = envi.open(str(header), str(data))
    named = "spectra names" in library.metadata
    return native(library.spectra), library.names if named else [], library.bands.centers


def wavelengths_of(entry):
    return [float(item) for item in entry.strip("{} ").split(",")]


def check_gdal(path, spectra, names, centers):
    """osgeo.gdal on `path` gives the spectra bit for bit, the names and the wavelengths."""
    gdal.ErrorReset()
    dataset = gdal.Open(path)
    assert dataset is not None, gdal.GetLastErrorMsg()
    assert dataset.GetDriver().ShortName == "ENVISLI"
    values = dataset.GetRasterBand(1).ReadAsArray()
    assert values.dtype == spectra.dtype
    assert values.tobytes() == spectra.tobytes()
    table = dataset.GetRasterBand(1).GetDefaultRAT()
    assert table.GetRowCount() == spectra.shape[0]
    assert [table.GetValueAsString(row, 0) for row in range(len(names))] == list(names)
    assert wavelengths_of(dataset.GetMetadataItem("wavelength", "ENVI")) == list(centers)
    assert gdal.GetLastErrorType() == gdal.CE_None, gdal.GetLastErrorMsg()


def test_corpus_libraries_equal_spectral_python(libraries):
    for data, header in libraries:
        spectra, names, centers = spectral_python(data, header)
        check_gdal(str(data), spectra, names, centers)
        with rasterio.open(data) as dataset:
            assert dataset.driver == "ENVISLI"
            band = dataset.read(1)
            assert band.dtype == spectra.dtype and band.tobytes() == spectra.tobytes(), data
            assert wavelengths_of(dataset.tags(ns="ENVI")["wavelength"]) == list(centers)
        shown = run(GDALINFO, "-json", "-mdd", "ENVI", str(data))
        assert shown.returncode == 0 and shown.stderr == "", shown.stderr
        info = json.loads(shown.stdout)
        assert info["driverShortName"] == "ENVISLI"
        assert info["size"] == [spectra.shape[1], spectra.shape[0]]
        rows = info["rat"]["row"]
        assert [row["f"][0] for row in rows[:len(names)]] == list(names)
        assert "wavelength" in info["metadata"]["ENVI"]


# Values GDAL's ENVI driver cuts short: its line reader stops at a line of
# some thousand bytes, and the rest of a list written on one line is lost.
GDAL_CUTS = {("vegSpec.sli", "wavelength")}


def test_entries_as_gdal_gives_those_of_an_image(libraries, tmp_path):
    """Each library's ENVI domain against GDAL's ENVI driver on a copy of the
    header whose file type says ENVI Standard: every entry GDAL gives is given
    alike (GDAL leaves out values that hold "=" and what follows a line it
    cannot read; the driver keeps them)."""
    for number, (data, header) in enumerate(libraries):
        folder = tmp_path / str(number)
        folder.mkdir()
        text = header.read_bytes()
        image = re.sub(rb"(?im)^(file type\s*=\s*)envi spectral library", rb"\1ENVI Standard", text)
        (folder / header.name).write_bytes(image)
        (folder / data.name).symlink_to(data)
        ours = gdal.Open(str(data)).GetMetadata("ENVI")
        theirs = gdal.OpenEx(str(folder / data.name), allowed_drivers=["ENVI"]).GetMetadata("ENVI")
        assert ours.pop("file_type") == "ENVI Spectral Library"
        assert theirs.pop("file_type") == "ENVI Standard"
        for key, value in theirs.items():
            if (data.name, key) in GDAL_CUTS:
                assert ours[key].startswith(value) and len(ours[key]) > len(value)
            else:
                assert ours.get(key) == value, (data, key)


def test_corpus_libraries_in_a_zip_archive(libraries, corpus, tmp_path):
    archive = tmp_path / "corpus.zip"
    with zipfile.ZipFile(archive, "w") as zipped:
        for data, header in libraries:
            for path in (data, header):
                zipped.write(path, str(path.relative_to(corpus)))
    for data, header in libraries:
        check_gdal(f"/vsizip/{archive}/{data.relative_to(corpus)}", *spectral_python(data, header))


def test_corpus_libraries_over_a_web_server(libraries, corpus, tmp_path):
    with nginx_serving(corpus, tmp_path / "nginx") as url:
        for data, header in libraries:
            check_gdal(f"/vsicurl/{url}/{data.relative_to(corpus)}", *spectral_python(data, header))


@pytest.fixture
def surfaces(tmp_path):
    for name in ("surfaces.sli", "surfaces.hdr"):
        shutil.copy(SAMPLE_DATA / name, tmp_path / name)
    return tmp_path / "surfaces.sli"


def test_gdal_programs_on_a_library(surfaces, tmp_path):
    # GDAL's bindings need the dataset kept while its band is used.
    dataset = gdal.Open(str(surfaces))
    values = dataset.GetRasterBand(1).ReadAsArray()

    checksum = run(GDALINFO, "-checksum", str(surfaces))
    assert checksum.returncode == 0 and checksum.stderr == "", checksum.stderr
    expected = dataset.GetRasterBand(1).Checksum()
    assert f"Checksum={expected}" in checksum.stdout

    tiff = tmp_path / "surfaces.tif"
    translated = run("gdal_translate", "-q", "-of", "GTiff", str(surfaces), str(tiff))
    assert translated.returncode == 0 and translated.stderr == "", translated.stderr
    copy = gdal.Open(str(tiff))
    assert copy.GetDriver().ShortName == "GTiff"
    copied = copy.GetRasterBand(1).ReadAsArray()
    assert copied.dtype == values.dtype and copied.tobytes() == values.tobytes()

    for x, y in ((0, 0), (5, 3), (values.shape[1] - 1, values.shape[0] - 1)):
        located = run("gdallocationinfo", "-valonly", str(surfaces), str(x), str(y))
        assert located.returncode == 0 and located.stderr == "", located.stderr
        assert float(located.stdout) == pytest.approx(float(values[y, x]), rel=1e-14)

    # Overviews are refused with one error, and nothing is written.
    before = sorted(tmp_path.iterdir())
    for argv in (("gdaladdo", "-ro", str(surfaces), "2"), ("gdaladdo", str(surfaces), "2")):
        refused = run(*argv)
        assert refused.returncode != 0
        assert len(re.findall(r"^ERROR", refused.stderr, re.M)) == 1, refused.stderr
    assert sorted(tmp_path.iterdir()) == before

    # Writing is GDAL's "no creation capabilities".
    refused = run("gdal_translate", "-of", "ENVISLI", str(surfaces), str(tmp_path / "new.sli"))
    assert refused.returncode != 0 and "ENVISLI" in refused.stderr
    assert not (tmp_path / "new.sli").exists()


def test_refusals_are_one_error_with_the_reason(surfaces, tmp_path):
    image = SAMPLE_DATA / "scene.img"
    short = tmp_path / "short.sli"
    write(tmp_path / "short.hdr", (SAMPLE_DATA / "surfaces.hdr").read_text())
    short.write_bytes((SAMPLE_DATA / "surfaces.sli").read_bytes()[:100])
    cases = (
        (f"ENVISLI:{image}", "not a spectral library"),
        (str(short), "the data file is too short"),
        (f"ENVISLI:{short}", "the data file is too short"),
    )
    for path, reason in cases:
        shown = run(GDALINFO, path)
        assert shown.returncode != 0
        errors = re.findall(r"^ERROR.*$", shown.stderr, re.M)
        assert len(errors) == 1 and reason in errors[0], shown.stderr
    # An image by plain path stays GDAL's ENVI driver's.
    shown = run(GDALINFO, str(image))
    assert shown.returncode == 0 and "Driver: ENVI/" in shown.stdout, shown.stderr


def documentation_blocks():
    """The Python and output blocks of the guide's section on GDAL applications."""
    guide = (ROOT / "docs" / "gdal-plugin.md").read_text()
    section = guide.split("## Using spectral libraries in GDAL applications", 1)[1].split("\n## ")[0]
    return re.findall(r"```(python|text)\n(.*?)```", section, re.S)


def test_examples_of_the_documentation(monkeypatch):
    blocks = documentation_blocks()
    (_, rasterio_example), (_, printed), (_, gdal_example) = blocks
    shown = subprocess.run([sys.executable, "-c", rasterio_example], cwd=ROOT, capture_output=True,
                           text=True, timeout=RUN_LIMIT, check=False)
    assert shown.returncode == 0 and shown.stderr == "", shown.stderr
    assert shown.stdout == printed
    monkeypatch.chdir(ROOT)
    names = {}
    exec(compile(gdal_example, "gdal-plugin.md", "exec"), names)  # pylint: disable=exec-used
    assert names["names"][3] == "Kaolinite" and len(names["names"]) == 12
