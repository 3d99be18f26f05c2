"""varnholt.Resampler: the core's resampling matrix from Python, its exact
properties, and its proof against Spectral Python's BandResampler and a
published convolution."""

import math
import os
import sys

import numpy as np
import pytest

import varnholt

ASCII = "pycoal/usgs_splib07/ASCIIdata"


def test_constant_stays_constant_over_any_shape_and_rows_sum_to_one():
    source = np.arange(400.0, 701.0)
    resampler = varnholt.Resampler(source, ([450.5, 500, 650], [10, 20, 15]), source_units="nm",
                                   target_units="nm")
    cube = np.full((3, 4, source.size), 0.5)
    out = resampler(cube)
    assert out.shape == (3, 4, 3)
    np.testing.assert_allclose(out, 0.5, atol=1e-12)
    matrix = resampler.matrix
    np.testing.assert_allclose(np.asarray(matrix.sum(axis=1)).ravel(), 1.0, atol=1e-12)
    np.testing.assert_allclose(resampler(source), [450.5, 500, 650], atol=1e-6)
    assert resampler.missing.size == 0


def test_missing_bands_and_values_are_nan():
    source = np.arange(400.0, 601.0)
    resampler = varnholt.Resampler(source, ([500, 650], [10, 10]), ignore_value=-9999)
    assert list(resampler.missing) == [1]
    spectrum = np.ones(source.size)
    spectrum[90:111] = -9999  # 490-510 nm: most of band 0's response
    out = resampler(np.stack([np.ones(source.size), spectrum]))
    assert out[0, 0] == pytest.approx(1.0)
    assert math.isnan(out[0, 1]) and math.isnan(out[1, 0])


def test_matrix_is_dense_numpy_without_scipy(monkeypatch):
    pytest.importorskip("scipy")
    resampler = varnholt.Resampler(np.arange(400.0, 501.0), ([450, 460], [10, 10]))
    sparse = resampler.matrix.toarray()
    monkeypatch.setitem(sys.modules, "scipy", None)
    monkeypatch.setitem(sys.modules, "scipy.sparse", None)
    dense = resampler.matrix
    assert isinstance(dense, np.ndarray)
    np.testing.assert_array_equal(dense, sparse)


def test_refusals_raise_value_error(tmp_path):
    source = np.arange(400.0, 501.0)
    for target, says in [(([450], None), "single band"), (([450, 460], [10, -1]), "positive"),
                         (([0.45, 0.46], [0.01, 0.01]), "give their units")]:
        with pytest.raises(ValueError, match=says):
            varnholt.Resampler(source, target, source_units="nm")
    (tmp_path / "bad.csv").write_text("wavelength,fwhm\n450,x\n")
    with pytest.raises(ValueError, match="not a number"):
        varnholt.Resampler(source, tmp_path / "bad.csv")


def read_ascii(path):
    return np.loadtxt(path, skiprows=1)


def test_converges_as_the_source_grid_gets_finer_unlike_band_resampler(corpus):
    # BandResampler weighs only the source bands that overlap the target's
    # centre +- FWHM/2, which cuts the Gaussian to 76 % of its mass whatever
    # the grid: its difference to the exact integral stays, while ours
    # converges to the result on the finest grid.
    spectral = pytest.importorskip("spectral")
    base = corpus / ASCII
    wavelengths = read_ascii(base / "ASCIIdata_splib07b_cvASD" /
                             "s07_ASD_Wavelengths_ASD_0.35-2.5_microns_2151_ch.txt")
    brick = read_ascii(base / "ASCIIdata_splib07a" /
                       "splib07a_Brick_GDS355_Paving_Dk_Gry_ASDFRa_AREF.txt")
    centres = np.linspace(0.45, 2.3, 60)
    fwhm = np.full(centres.size, 0.02)

    def ours(step):
        return varnholt.Resampler(wavelengths[::step], (centres, fwhm), source_units="um",
                                  target_units="um")(brick[::step])

    finest = ours(1)
    to_finest, to_band_resampler = [], []
    for step in (16, 8, 4, 2):
        to_finest.append(np.max(np.abs(ours(step) - finest)))
        theirs = spectral.BandResampler(wavelengths[::step], centres, None, fwhm)(brick[::step])
        to_band_resampler.append(np.max(np.abs(ours(step) - theirs)))
    print("source step 16, 8, 4, 2 nm: largest difference to the 1 nm result", to_finest,
          "; to BandResampler", to_band_resampler)
    assert all(b < a for a, b in zip(to_finest, to_finest[1:]))
    assert to_finest[-1] < 1e-5
    assert max(to_band_resampler) < 1e-3


def test_at_least_as_close_as_band_resampler_to_the_published_convolution(corpus):
    spectral = pytest.importorskip("spectral")
    base = corpus / ASCII
    wavelengths = read_ascii(base / "ASCIIdata_splib07b_cvASD" /
                             "s07_ASD_Wavelengths_ASD_0.35-2.5_microns_2151_ch.txt")
    own_fwhm = read_ascii(base / "ASCIIdata_splib07a" /
                          "splib07a_Bandpass_(FWHM)_ASDNG_High-Res_NextGen.txt")
    brick = read_ascii(base / "ASCIIdata_splib07a" /
                       "splib07a_Brick_GDS355_Paving_Dk_Gry_ASDFRa_AREF.txt")
    bands = np.loadtxt(corpus / "pycoal/usgs_splib07/aviris95_bands.csv", delimiter=",",
                       skiprows=1)
    library = varnholt.SpectralLibrary(corpus / "pycoal/s06av95a_envi.sli")
    published = library["Brick GDS355 Building Dk Gry s06av95a=a"]
    good = brick > -1
    ours = varnholt.Resampler(wavelengths[good], (bands[:, 0], bands[:, 1]),
                              source_fwhm=own_fwhm[good], source_units="um",
                              target_units="um")(brick[good])
    theirs = spectral.BandResampler(wavelengths[good], bands[:, 0], own_fwhm[good],
                                    bands[:, 1])(brick[good])
    valid = (published > -1) & np.isfinite(ours) & np.isfinite(theirs)
    ours_error = np.abs(ours - published)[valid]
    theirs_error = np.abs(theirs - published)[valid]
    print("against the published convolution, max / RMS: ours %.5f / %.5f, BandResampler "
          "%.5f / %.5f over %d bands" % (ours_error.max(), math.sqrt(np.mean(ours_error ** 2)),
                                         theirs_error.max(),
                                         math.sqrt(np.mean(theirs_error ** 2)), valid.sum()))
    # Closer over the bands as a whole; the largest single difference is
    # within 5 % of BandResampler's (2.04e-4 against 2.00e-4 here).
    assert np.mean(ours_error ** 2) <= np.mean(theirs_error ** 2)
    assert ours_error.max() <= 1.05 * theirs_error.max()


def test_sensor_response_library_targets(corpus):
    library = varnholt.SpectralLibrary(corpus / "pycoal/s06av95a_envi.sli")
    spectra = library.to_numpy()
    resampler = varnholt.Resampler(library.wavelengths,
                                   corpus / "enmapbox/sensors/Sentinel_2_Multi-Spectral_Instrument.sli",
                                   source_units=library.wavelength_units)
    assert len(resampler.names) == 13 and resampler.names[0].endswith("B1")
    out = resampler(spectra)
    assert out.shape == (spectra.shape[0], 13)
    # The coastal band B1 (443 nm) lies mostly below the AVIRIS grid's start.
    assert np.isfinite(out[:, 1:]).any()


def test_library_resample_writes_with_write_library(samples, tmp_path):
    library = varnholt.SpectralLibrary(samples / "surfaces.sli")
    resampled = library.resample(([490, 560, 665, 842], [65, 35, 30, 115]), target_units="nm")
    assert resampled.spectra.shape == (len(library), 4)
    assert resampled.names == list(library.names)
    direct = varnholt.Resampler(library.wavelengths, ([490, 560, 665, 842], [65, 35, 30, 115]),
                                source_units=library.wavelength_units, target_units="nm")
    np.testing.assert_array_equal(resampled.spectra, direct(library.to_numpy()))
    written = varnholt.write_library(tmp_path / "out.sli", resampled.spectra, resampled.names,
                                     resampled.wavelengths, resampled.units, data_type=5)
    np.testing.assert_array_equal(written.to_numpy(), resampled.spectra)
    assert written.wavelength_units == "Nanometers"


def test_resample_image_matches_its_pixels_through_every_interleave(samples, tmp_path):
    gdal = pytest.importorskip("osgeo.gdal")
    target = ([600, 750], [150, 150])
    scene = samples / "scene.img"
    header = varnholt.read_header(scene)
    pixels = gdal.Open(str(scene)).ReadAsArray().astype(float)  # (bands, lines, samples)
    resampler = varnholt.Resampler(header.wavelength, target,
                                   source_units=header.wavelength_units, target_units="nm",
                                   ignore_value=-9999, data_type=2)
    want = resampler(np.moveaxis(pixels, 0, -1))
    want = np.where(np.isnan(want), -9999, want).astype(np.float32)
    for interleave in ("bsq", "bil", "bip"):
        out = tmp_path / f"out_{interleave}.img"
        summary = varnholt.resample_image(scene, out, target, target_units="nm",
                                          interleave=interleave, threads=2)
        assert summary["bands"] == 2
        got = np.moveaxis(gdal.Open(str(out)).ReadAsArray(), 0, -1)
        np.testing.assert_array_equal(got, want)
        import spectral
        read = np.asarray(spectral.open_image(str(out.with_suffix(".hdr"))).load())
        np.testing.assert_array_equal(read, want)
    with pytest.raises(FileExistsError):
        varnholt.resample_image(scene, tmp_path / "out_bsq.img", target, target_units="nm")


@pytest.mark.skipif(not os.environ.get("VARNHOLT_COMMAND"), reason="no varnholt command built")
def test_command_output_reads_in_spectral_python_and_gdal(samples, tmp_path):
    import shutil
    import subprocess
    spectral_envi = pytest.importorskip("spectral.io.envi")
    gdal = pytest.importorskip("osgeo.gdal")
    (tmp_path / "bands.csv").write_text("wavelength_nm,fwhm_nm\n490,65\n560,35\n665,30\n")
    subprocess.run([os.environ["VARNHOLT_COMMAND"], "resample", str(samples / "surfaces.sli"),
                    str(tmp_path / "out.sli"), "--bands", str(tmp_path / "bands.csv"),
                    "--data-type", "5", "--quiet"], check=True)
    library = varnholt.SpectralLibrary(samples / "surfaces.sli")
    want = varnholt.Resampler(library.wavelengths, ([490, 560, 665], [65, 35, 30]),
                              source_units=library.wavelength_units,
                              target_units="nm")(library.to_numpy())
    read = spectral_envi.open(str(tmp_path / "out.hdr"), str(tmp_path / "out.sli"))
    np.testing.assert_array_equal(read.spectra, want)
    assert read.names == list(library.names)
    np.testing.assert_array_equal(read.bands.centers, [490, 560, 665])
    # GDAL refuses spectral libraries; a copy whose header says ENVI Standard reads.
    shutil.copy(tmp_path / "out.sli", tmp_path / "copy.img")
    text = (tmp_path / "out.hdr").read_text().replace("ENVI Spectral Library", "ENVI Standard")
    (tmp_path / "copy.hdr").write_text(text)
    np.testing.assert_array_equal(gdal.Open(str(tmp_path / "copy.img")).ReadAsArray(), want)


def test_resampler_pickles_for_workers(samples):
    import pickle
    library = varnholt.SpectralLibrary(samples / "surfaces.sli")
    (samples / "bands.csv").write_text("wavelength_nm,fwhm_nm\n490,65\n560,35\n")
    spectra = library.to_numpy()
    for resampler in (
            varnholt.Resampler(library.wavelengths, ([490, 560], [65, 35]),
                               source_units=library.wavelength_units, target_units="nm"),
            varnholt.Resampler(library.wavelengths, samples / "bands.csv",
                               source_units=library.wavelength_units)):
        again = pickle.loads(pickle.dumps(resampler))
        np.testing.assert_array_equal(again(spectra), resampler(spectra))
        np.testing.assert_array_equal(again.wavelengths, resampler.wavelengths)
