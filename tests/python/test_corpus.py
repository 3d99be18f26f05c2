"""Every spectral library of the corpus that has its data file, read by
SpectralLibrary and by Spectral Python (spectral.io.envi): values, names and
wavelengths must be equal exactly, except where the two readers' rules differ
on that file; each such case names the key and which reading is right."""

import pathlib
import warnings

import numpy as np
import pytest

import varnholt
from conftest import corpus_dir

envi = pytest.importorskip("spectral.io.envi", reason="Spectral Python (python3-spectral) missing")

# Where the readers disagree on a corpus file: what is not compared, and why.
DISAGREEMENTS = {
    ("enmapbox/sensors/PRISMA.hdr", "names"):
        "the header has no `spectra names` key. Spectral Python makes up the names "
        "'1', '2', ...; SpectralLibrary gives the names the header has, none, and "
        "iterates with None for each. Both are readings of a header without names; "
        "the library's keeps made-up names from being taken for real ones.",
}


def libraries():
    """(header, data file) of each spectral library of the corpus with data."""
    root = corpus_dir()
    if root is None:
        return []
    found = []
    for header in sorted(root.rglob("*.hdr")):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            try:
                fields = envi.read_envi_header(str(header))
            except Exception:  # not ENVI: no library either
                continue
        if fields.get("file type", "").lower() != "envi spectral library":
            continue
        stem = header.name[:-len(".hdr")]
        beside = [path for path in header.parent.iterdir()
                  if path != header and path.suffix.lower() != ".hdr"
                  and (path.name == stem or path.name.startswith(stem + "."))]
        if len(beside) == 1:
            found.append((header, beside[0]))
    return found


def test_the_corpus_is_there(corpus):
    assert len(libraries()) >= 11


@pytest.mark.parametrize("header, data", libraries(),
                         ids=lambda item: str(item.relative_to(corpus_dir()))
                         if isinstance(item, pathlib.Path) and item.suffix == ".hdr" else "")
def test_library_equals_spectral_python(header, data):
    name = str(header.relative_to(corpus_dir()))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        theirs = envi.open(str(header), str(data))
    ours = varnholt.SpectralLibrary(data)
    assert ours.header_path == str(header)

    expected = np.asarray(theirs.spectra, dtype=np.float64)
    np.testing.assert_array_equal(ours.to_numpy(), expected)
    for index in (0, len(ours) - 1):
        np.testing.assert_array_equal(ours[index], expected[index])

    centers = theirs.bands.centers or []
    np.testing.assert_array_equal(ours.wavelengths, np.asarray(centers, dtype=np.float64))

    if (name, "names") in DISAGREEMENTS:
        assert ours.names == [] and theirs.names == [str(i + 1) for i in range(len(ours))]
    else:
        assert ours.names == theirs.names
        for spectrum_name in ours.names[:3]:
            np.testing.assert_array_equal(ours[spectrum_name],
                                          expected[ours.names.index(spectrum_name)])
