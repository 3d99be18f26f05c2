"""read_spectrum_file and import_library on the corpus's USGS, ECOSTRESS,
SVC and PSR samples: the values are the files' own numbers (parsed here
again), and the library written reads identically in Spectral Python and in
GDAL (through a copy whose file type says ENVI Standard); the metadata table
round-trips."""

import os
import shutil

import numpy as np
import pytest

import varnholt
from conftest import write


def numbers(path, skip, column, min_fields):
    """Column `column` of each line after `skip` that holds at least
    `min_fields` numbers, parsed by Python's float."""
    values = []
    with open(path, encoding="latin-1") as lines:
        for i, line in enumerate(lines):
            if i < skip:
                continue
            try:
                row = [float(field) for field in line.split()]
            except ValueError:
                continue
            if len(row) >= min_fields:
                values.append(row[column])
    return np.array(values)


def line_of(path, prefix):
    with open(path, encoding="latin-1") as lines:
        for i, line in enumerate(lines, 1):
            if line.startswith(prefix):
                return i
    raise AssertionError(prefix)


def test_every_format_reads_its_own_numbers(corpus):
    svc = corpus / "spectrolab/svc/ACPL_D2_P1_T_1_WR_000.sig"
    spectrum = varnholt.read_spectrum_file(svc)
    first = line_of(svc, "data=")
    assert spectrum.format == "svc" and spectrum.units == "Nanometers" and spectrum.percent
    np.testing.assert_array_equal(spectrum.wavelengths, numbers(svc, first, 0, 4))
    np.testing.assert_array_equal(spectrum.values, numbers(svc, first, 3, 4) / 100)
    assert spectrum.metadata["instrument"] == "HI: 1152050 (HR-1024i)"

    aster = corpus / "pycoal/ASTER/usgs.perknic.rock.igneous.felsic.solid.rhy149.spectrum.txt"
    spectrum = varnholt.read_spectrum_file(aster, keep_percent=True)
    first = line_of(aster, "Additional")
    assert spectrum.name == "Rhyolite" and spectrum.units == "Micrometers"
    np.testing.assert_array_equal(spectrum.values, numbers(aster, first, 1, 2))
    assert spectrum.metadata["Sample No."] == "AP-961-149"

    usgs = corpus / "pycoal/usgs_splib07/ASCIIdata"
    brick = usgs / "ASCIIdata_splib07a/splib07a_Brick_GDS355_Paving_Dk_Gry_ASDFRa_AREF.txt"
    spectrum = varnholt.read_spectrum_file(brick, "usgs")
    np.testing.assert_array_equal(spectrum.values, numbers(brick, 1, 0, 1))
    assert len(spectrum.wavelengths) == 2151 and len(spectrum.fwhm) == 0

    psr = corpus / "spectrolab/psr/1566060_15025_not_working.sed"
    with pytest.raises(ValueError, match=r"no reflectance column; the columns are"):
        varnholt.read_spectrum_file(psr)
    spectrum = varnholt.read_spectrum_file(psr, column="Norm. DN (Target)")
    np.testing.assert_array_equal(spectrum.values, numbers(psr, line_of(psr, "Wvl"), 2, 3))
    with pytest.raises(ValueError, match="not a spectrum file of a known format"):
        varnholt.read_spectrum_file(usgs.parent / "aviris95_bands.csv")


def read_independently(data, scratch):
    """The library's names, wavelengths and spectra through Spectral Python
    and through GDAL, which refuses spectral libraries: a copy of the header
    that says ENVI Standard."""
    import spectral.io.envi as envi
    from osgeo import gdal

    header = os.path.splitext(data)[0] + ".hdr"
    spy = envi.open(header, data)
    os.makedirs(scratch, exist_ok=True)
    copy = os.path.join(scratch, os.path.basename(data))
    shutil.copyfile(data, copy)
    with open(header, encoding="utf-8") as text:
        standard = text.read().replace("ENVI Spectral Library", "ENVI Standard")
    with open(os.path.splitext(copy)[0] + ".hdr", "w", encoding="utf-8") as text:
        text.write(standard)
    dataset = gdal.Open(copy)
    pixels = dataset.GetRasterBand(1).ReadAsArray()
    nodata = dataset.GetRasterBand(1).GetNoDataValue()
    dataset = None
    return spy, pixels, nodata


@pytest.mark.filterwarnings("ignore:skipped")
@pytest.mark.parametrize("folder, options, count", [
    ("pycoal/usgs_splib07", {"recursive": True}, 2),
    ("pycoal/ASTER", {"resample_bands": "pycoal/usgs_splib07/aviris95_bands.csv"}, 3),
    ("spectrolab/svc", {"resample_bands": "pycoal/usgs_splib07/aviris95_bands.csv"}, 5),
    ("spectrolab/psr", {"column": "Norm. DN (Target)"}, 2),
])
def test_imported_libraries_read_alike_everywhere(corpus, tmp_path, folder, options, count):
    if "resample_bands" in options:
        options = dict(options, resample_bands=corpus / options["resample_bands"])
    out = tmp_path / "lib.sli"
    lib = varnholt.import_library(out, corpus / folder, **options)
    assert len(lib) == count and lib.data_type == 5
    spy, pixels, nodata = read_independently(str(out), str(tmp_path / "gdal"))
    assert list(spy.names) == list(lib.names)
    np.testing.assert_array_equal(spy.bands.centers, lib.wavelengths)
    np.testing.assert_array_equal(spy.spectra, pixels)
    np.testing.assert_array_equal(lib.to_numpy(), pixels)
    if lib.data_ignore_value is not None:
        assert lib.data_ignore_value == -1.23e34 and nodata == -1.23e34
        assert (pixels == -1.23e34).any()

    rows = lib.metadata
    assert [row["name"] for row in rows] == list(lib.names)
    assert all(os.path.isabs(row["source file"]) for row in rows)


def test_deleted_points_and_names_a_list_cannot_hold(tmp_path):
    write(tmp_path / "splib07a_Wavelengths_ASD_t.txt",
          "splib07a Record=2: Wavelengths ASD t\n0.4\n0.5\n0.6\n")
    write(tmp_path / "q.txt", "splib07a Record=3: Quartz {a,b} ASDFRa AREF\n0.1\n-1.23e34\n0.3\n")
    spectrum = varnholt.read_spectrum_file(tmp_path / "q.txt")
    assert np.isnan(spectrum.values[1]) and spectrum.name == "Quartz {a,b} ASDFRa AREF"
    with pytest.warns(UserWarning, match="the wavelengths of ASD spectra, not a spectrum"):
        lib = varnholt.import_library(tmp_path / "lib.sli", tmp_path)
    assert lib.names == ["Quartz _a_b_ ASDFRa AREF"]
    assert lib.data_ignore_value == -1.23e34
    assert lib.to_numpy()[0, 1] == -1.23e34
    assert np.isnan(lib.to_numpy(missing="nan")[0, 1])
    (row,) = lib.metadata
    assert row["original name"] == "Quartz {a,b} ASDFRa AREF"
    assert row["wavelengths file"] == "splib07a_Wavelengths_ASD_t.txt"


def test_metadata_round_trips_through_pandas_and_csv(tmp_path):
    pandas = pytest.importorskip("pandas")
    write(tmp_path / "a.sig", 'name= a, "quoted"\ncomm= one; two\ndata=\n400 1 2 50\n410 1 2 60\n')
    write(tmp_path / "b.sig", "name= b\ngpstime= 143223.000\ndata=\n400 1 2 30\n410 1 2 40\n")
    lib = varnholt.import_library(tmp_path / "lib.sli", [tmp_path / "a.sig", tmp_path / "b.sig"])
    frame = lib.to_pandas()
    assert list(frame["name"]) == ["a", "b"]
    assert frame.loc[0, "name (in file)"] == 'a, "quoted"' and frame.loc[1, "gpstime"] == \
        "143223.000"
    # Any CSV reader reads the table.
    read = pandas.read_csv(tmp_path / "lib.metadata.csv", dtype=str, keep_default_na=False)
    assert read.to_dict("records") == lib.metadata
    np.testing.assert_array_equal(lib.to_numpy(), [[0.5, 0.6], [0.3, 0.4]])


def test_a_library_without_a_table(tmp_path):
    lib = varnholt.write_library(tmp_path / "plain.sli", [[1.0, 2.0]], ["x"], [400, 500])
    assert lib.metadata == []
    pandas = pytest.importorskip("pandas")
    assert list(lib.to_pandas().columns) == ["name"]
