"""Identification from Python: the measures against Spectral Python and
closed forms, matching, and classification of the corpus AVIRIS-NG image
against the USGS library, read back by GDAL and Spectral Python."""

import math
import pickle
import shutil

import numpy as np
import pytest

import varnholt

IMAGE = "pycoal/images/ang20150420t182808_corr_v1e_img_4200-4210_70-80"
LIBRARY = "pycoal/s06av95a_envi"
DELETED = np.float32(-1.23e34)


def random_spectra(shape, seed):
    return np.random.default_rng(seed).uniform(0.01, 1.0, shape)


def test_angles_equal_spectral_python_where_acos_is_accurate(corpus):
    spectral = pytest.importorskip("spectral")
    library = varnholt.SpectralLibrary(corpus / (LIBRARY + ".sli"))
    real = library.to_numpy()
    real = real[~(real < -1e30).any(axis=1)][:60]
    cases = [(random_spectra((4, 6, 50), 1), random_spectra((9, 50), 2)),
             (real[:20].reshape(4, 5, -1), real[20:]),
             # nearly parallel members: scaled, slightly tilted copies
             (real[:6].reshape(2, 3, -1), real[:6] * 3 * (1 + 1e-3 * np.sin(np.arange(224))))]
    for data, members in cases:
        ours = varnholt.spectral_angles(data, members)
        theirs = spectral.spectral_angles(data, members)
        assert ours.shape == theirs.shape
        where = theirs > 1e-4
        assert np.max(np.abs(ours - theirs)[where]) < 1e-9
        # Spectral Python's msam is the angle of the mean-subtracted spectra.
        centred = varnholt.spectral_angles(data - data.mean(axis=-1, keepdims=True),
                                           members - members.mean(axis=-1, keepdims=True))
        msam = spectral.msam(data, members)
        where = centred > 1e-4
        assert np.max(np.abs(1 - centred / (math.pi / 2) - msam)[where]) < 1e-9


def test_measures_pair_missing_samples_and_closed_forms():
    data = random_spectra((3, 40), 3)
    members = random_spectra((5, 40), 4)
    members[1, :10] = np.nan
    angles = varnholt.spectral_angles(data, members)
    kept = slice(10, None)
    for i in range(3):
        a, b = data[i, kept], members[1, kept]
        assert angles[i, 1] == pytest.approx(
            math.acos(a @ b / math.sqrt((a @ a) * (b @ b))), abs=1e-12)
    members[2, :21] = np.nan  # 19 of 40 left: under half
    assert np.isnan(varnholt.spectral_angles(data, members)[:, 2]).all()
    divergence = varnholt.spectral_divergence(data, members)
    p = data[0] / data[0].sum()
    q = members[0] / members[0].sum()
    assert divergence[0, 0] == pytest.approx(np.sum((p - q) * np.log(p / q)), rel=1e-12)
    with pytest.raises(ValueError, match="negative"):
        varnholt.spectral_divergence(-data, members)


def test_continuum_removed_against_an_independent_hull():
    scipy_spatial = pytest.importorskip("scipy.spatial")
    wavelengths = np.linspace(400, 2500, 120)
    spectra = random_spectra((4, 120), 5) + np.linspace(0, 1, 120)
    removed = varnholt.continuum_removed(spectra, wavelengths)
    for spectrum, ours in zip(spectra, removed):
        hull = scipy_spatial.ConvexHull(np.column_stack([wavelengths, spectrum]))
        upper = sorted(i for i in hull.vertices
                       if spectrum[i] >= np.interp(wavelengths[i], wavelengths[[0, -1]],
                                                   spectrum[[0, -1]]) - 1e-12)
        continuum = np.interp(wavelengths, wavelengths[upper], spectrum[upper])
        assert np.allclose(ours, spectrum / continuum, rtol=1e-12)
        assert ours.max() == pytest.approx(1.0) and (ours <= 1 + 1e-12).all()


def test_match_ranks_itself_first_also_resampled(samples):
    library = varnholt.SpectralLibrary(samples / "surfaces.sli")
    for name in library.names:
        best = library.match(library[name], top=2)
        assert best[0] == (name, 0.0)
        assert best[1][1] > 0
    resampled = library.resample((np.array([490, 560, 665, 842, 1610, 2190.0]),
                                  np.array([65, 35, 30, 115, 90, 180.0])), target_units="nm")
    for name, spectrum in zip(resampled.names, resampled.spectra):
        best = library.match(spectrum, resampled.wavelengths, resampled.fwhm, units="nm", top=1)
        assert best[0][0] == name
        assert best[0][1] < 1e-12


def test_classify_array_on_blocks_equals_the_whole_and_pickles(samples):
    library = varnholt.SpectralLibrary(samples / "surfaces.sli")
    spectra = library.to_numpy()
    rng = np.random.default_rng(6)
    cube = spectra[rng.integers(0, len(library), (9, 8))] * rng.uniform(0.5, 2, (9, 8, 1))
    classes, scores = varnholt.classify_array(cube, library)
    assert classes.dtype == np.uint8 and classes.shape == (9, 8)
    assert np.allclose(scores, 0, atol=1e-7)
    again = pickle.loads(pickle.dumps(library))
    for block in (slice(0, 4), slice(4, 9)):
        part, _ = varnholt.classify_array(cube[block], again, threads=2)
        assert (part == classes[block]).all()
    none, _ = varnholt.classify_array(cube * np.linspace(1, 2, 301), library, max_score=1e-9)
    assert (none == 0).all()


def test_classification_of_the_corpus_image_equals_a_spectral_python_reference(corpus, tmp_path):
    spectral = pytest.importorskip("spectral")
    envi = pytest.importorskip("spectral.io.envi")
    gdal = pytest.importorskip("osgeo.gdal")
    # The library declares no data ignore value; a copy declares it.
    shutil.copy(corpus / (LIBRARY + ".sli"), tmp_path / "usgs.sli")
    header = (corpus / (LIBRARY + ".hdr")).read_text()
    (tmp_path / "usgs.hdr").write_text(
        header.replace("byte order = 0", "byte order = 0\ndata ignore value = -1.23e34"))
    summary = varnholt.classify(corpus / (IMAGE + ".img"), tmp_path / "usgs.sli",
                                tmp_path / "classes.img", scores=tmp_path / "angles.img",
                                threads=3)
    assert summary["classes"] == 1366 and summary["resampled"]

    image = envi.open(str(corpus / (IMAGE + ".hdr")))
    cube = np.asarray(image.load(), dtype=np.float64)
    bands = cube.shape[2]
    wavelengths = np.array(image.bands.centers)
    fwhm = np.array(image.bands.bandwidths)
    good = np.array([float(v) for v in image.metadata["bbl"]]) != 0
    usgs = envi.open(str(tmp_path / "usgs.hdr"), str(tmp_path / "usgs.sli"))
    deleted = usgs.spectra == DELETED
    assert deleted.any(axis=1).sum() == 774
    spectra = np.where(deleted, np.nan, usgs.spectra)
    library_nm = np.array(usgs.bands.centers) * 1000

    def reference(resampled):
        """Smallest spectral_angles over the bands both hold, spectra grouped
        by the bands they hold; the gap to the second best."""
        angles = np.full((cube.shape[0] * cube.shape[1], len(resampled)), np.inf)
        groups = {}
        for k, spectrum in enumerate(resampled):
            groups.setdefault(tuple(np.isfinite(spectrum) & good), []).append(k)
        for mask, members in groups.items():
            mask = np.array(mask)
            if mask.sum() >= 3 and 2 * mask.sum() >= bands:
                angles[:, members] = spectral.spectral_angles(
                    cube[:, :, mask], resampled[members][:, mask]).reshape(-1, len(members))
        ordered = np.sort(angles, axis=1)
        return np.argmin(angles, axis=1) + 1, ordered[:, 1] - ordered[:, 0], ordered[:, 0]

    # GDAL reads the class map with its names and colours; so does Spectral Python.
    dataset = gdal.Open(str(tmp_path / "classes.img"))
    band = dataset.GetRasterBand(1)
    names = band.GetCategoryNames()
    assert len(names) == 1366 and names[0] == "Unclassified"
    assert names[1] == "Acmite NMNH133746 Pyroxene s06av95a=a"
    assert band.GetColorTable().GetCount() == 1366
    assert band.GetColorTable().GetColorEntry(0)[:3] == (0, 0, 0)
    assert dataset.GetGeoTransform()[0] == pytest.approx(724440.117)
    ours = band.ReadAsArray().ravel()
    read_by_spy = envi.open(str(tmp_path / "classes.hdr"), str(tmp_path / "classes.img"))
    assert (np.asarray(read_by_spy.read_band(0)).ravel() == ours).all()
    assert read_by_spy.metadata["class names"][5] == names[5]

    # The library resampled by the core, then Spectral Python's angles: every
    # pixel the same class but near-ties, and the same best angle.
    resampler = varnholt.Resampler(library_nm, (wavelengths, fwhm), source_units="nm",
                                   target_units="nm")
    classes, gap, best = reference(resampler(spectra))
    assert ((classes == ours) | (gap < 1e-9)).all()
    angles = gdal.Open(str(tmp_path / "angles.img")).ReadAsArray().ravel()
    assert np.allclose(angles, best, rtol=1e-6)

    # BandResampler's resampling differs from the core's by up to 0.05 in
    # reflectance (it weighs only the bands within FWHM/2 and leaves out any
    # band it touches with a deleted point); it decides 94 of the 100 pixels
    # alike, the others between spectra whose angles lie within 0.016 rad.
    matrix = spectral.BandResampler(library_nm, wavelengths, None, fwhm).matrix
    resampled = np.array([matrix @ np.nan_to_num(s) for s in spectra])
    touched = np.array([(matrix[:, ~np.isfinite(s)] != 0).any(axis=1) for s in spectra])
    resampled[touched | (matrix.sum(axis=1) == 0)] = np.nan
    classes, gap, _ = reference(resampled)
    print("against BandResampler's resampling:", (classes == ours).sum(), "of", ours.size,
          "pixels alike")
    assert (classes == ours).sum() >= 90
