"""The faces agree: every file of the corpus and a table of odd files, opened
as a spectral library by the C++ core (a probe that prints what the core
says), by the command and by the Python module, get one verdict, and where
they are a library the same record values, counts, spectra bit for bit and
missing values; `varnholt check --json` and varnholt.check give the same
findings for every one of them."""

import json
import math
import os
import struct
import subprocess

import numpy as np
import pytest

import varnholt

from conftest import corpus_dir, write

COMMAND = os.environ.get("VARNHOLT_COMMAND", "")
PROBE = os.environ.get("VARNHOLT_LIBRARY_PROBE", "")

pytestmark = pytest.mark.skipif(not (COMMAND and PROBE),
                                reason="needs the command and the core's probe from the build")


def run(*args):
    return subprocess.run([COMMAND, *args], capture_output=True, text=True)


def bits(value):
    """A double's bits; every NaN alike, since the command writes NaN as text."""
    return "nan" if math.isnan(value) else struct.pack("<d", value).hex()


def probe_bits(hex_text):
    return bits(struct.unpack(">d", bytes.fromhex(hex_text))[0])


def core_view(path):
    out = subprocess.run([PROBE, str(path)], capture_output=True, text=True, check=True).stdout
    return json.loads(out)


def command_spectra(path, count, samples, data_type):
    """Values (raw) and missing flags of every spectrum, by `varnholt export --long`."""
    def table(raw):
        exported = run("export", str(path), "--long", *(["--raw"] if raw else []))
        assert exported.returncode == 0, exported.stderr
        return [line.rsplit(",", 1)[1] for line in exported.stdout.splitlines()[1:]]

    as_type = np.float32 if data_type == 4 else float
    values = [bits(float(as_type(text))) for text in table(raw=True)]
    missing = [text == "" for text in table(raw=False)]
    assert len(values) == len(missing) == count * samples
    return values, missing


def python_view(path):
    try:
        return varnholt.SpectralLibrary(path), None
    except (OSError, ValueError) as error:
        return None, error


def require_equal_findings(path):
    checked = run("check", "--json", str(path))
    assert checked.returncode in (0, 1), checked.stderr
    assert json.loads(checked.stdout) == [f.to_dict() for f in varnholt.check(str(path))], path


def require_one_verdict(path):
    """The three faces on `path`; returns the core's view."""
    require_equal_findings(path)
    core = core_view(path)
    listed = run("list", str(path))
    library, error = python_view(path)
    verdict = {"core": core["reason"] == "", "command": listed.returncode == 0,
               "python": library is not None}
    assert len(set(verdict.values())) == 1, (path, verdict, core, listed.stderr, error)
    if core["refusal"]:
        # The command and Python say the core's words (Python names the file in
        # its own way, and says "the data file" where the exception names it).
        assert core["refusal"] in listed.stderr, (listed.stderr, core["refusal"])
    if library is None:
        return core

    # Counts and the record.
    assert len(library) == core["count"]
    assert f": {core['count']} spectr" in listed.stdout
    header = json.loads(run("header", str(path), "--json").stdout)
    record = core["record"]
    python_record = library.header.to_dict()
    for key in ("samples", "lines", "bands", "data_type", "byte_order", "file_type",
                "interleave", "wavelength_units", "spectra_names"):
        assert header[key] == record[key] == python_record[key], key
    wavelengths = [probe_bits(v) for v in record["wavelength"]]
    assert [bits(v) for v in header["wavelength"]] == wavelengths
    assert [bits(v) for v in library.wavelengths] == wavelengths
    assert [bits(v) for v in library.fwhm] == [probe_bits(v) for v in core["fwhm"]]
    assert [bits(v) for v in library.bbl] == [probe_bits(v) for v in core["bbl"]]
    ignore = core["data_ignore_value"]
    assert library.data_ignore_value == (None if ignore is None else
                                         struct.unpack(">d", bytes.fromhex(ignore))[0])
    assert library.header_offset == core["header_offset"]

    # The spectra, bit for bit, and which values are missing.
    assert core["read"] == ""
    values = [probe_bits(v) for v in core["values"]]
    missing = [flag == 1 for flag in core["missing"]]
    spectra = library.to_numpy()
    assert [bits(v) for v in spectra.ravel()] == values
    assert library.to_numpy(missing="mask").mask.ravel().tolist() == missing
    if core["count"] and record["samples"]:
        command, command_missing = command_spectra(path, core["count"], record["samples"],
                                                   record["data_type"])
        assert command == values
        assert command_missing == missing
    return core


def data_paths(corpus):
    """Every file of the corpus as a face is given it: each data file, and each
    header that has none (a header's own path is an argument rule of each face:
    Python opens the library it describes, the command asks for the data file)."""
    files = sorted(p for p in corpus.rglob("*") if p.is_file() and p.name != "SOURCES.md")
    headers = [p for p in files if p.suffix.lower() == ".hdr"]
    data = [p for p in files if p.suffix.lower() != ".hdr"]
    described = set()
    for header in headers:
        stem = header.name[:-4]
        for candidate in data:
            if candidate.parent == header.parent and (candidate.name == stem or
                                                      candidate.stem == stem):
                described.add(header)
    return data + [h for h in headers if h not in described]


def test_every_corpus_file_gets_one_verdict_and_equal_values():
    corpus = corpus_dir()
    if corpus is None:
        pytest.skip("corpus not found: set VARNHOLT_CORPUS_DIR or place it at ../shared/corpus")
    verdicts = {}
    for path in data_paths(corpus):
        verdicts[path.relative_to(corpus).as_posix()] = require_one_verdict(path)["reason"]
    libraries = [name for name, reason in verdicts.items() if reason == ""]
    # Every library of the corpus reads; every image is refused as one.
    assert len(libraries) == 11, libraries
    for image in ("qps/envi/envi", "snap/MER_FR_subset.data/radiance_1.img"):
        assert verdicts[image].startswith("not a spectral library"), image


LIBRARY = "ENVI\nsamples = 3\nlines = 2\nbands = 1\nheader offset = 0\n" \
          "file type = ENVI Spectral Library\ndata type = 4\ninterleave = bsq\nbyte order = 0\n"
SIX = np.array([[0.5, -9999, 2], [np.nan, 4, 5]], dtype="<f4").tobytes()

# name: (files, the path given, the core's reason; "" for a library)
ODD_FILES = {
    "a library of two bands, 2 lines of 3 samples over 24 bytes": (
        {"odd.hdr": LIBRARY.replace("bands = 1", "bands = 2"), "odd.sli": SIX},
        "odd.sli", ""),
    "a header with no data file": ({"lone.hdr": LIBRARY}, "lone.hdr", "a header, not"),
    "a truncated data file": ({"cut.hdr": LIBRARY, "cut.sli": SIX[:20]}, "cut.sli",
                              "the data file is too short"),
    "an image of three bands": (
        {"cube.hdr": LIBRARY.replace("ENVI Spectral Library", "ENVI Standard")
                            .replace("bands = 1", "bands = 3"),
         "cube.img": bytes(72)}, "cube.img", "not a spectral library"),
    "a one-band header without a file type": (
        {"plain.hdr": LIBRARY.replace("file type = ENVI Spectral Library\n", ""),
         "plain.sli": SIX}, "plain.sli", "not a spectral library"),
    "a library whose header is NAME.ext.hdr, with missing values": (
        {"whole.sli.hdr": LIBRARY + "data ignore value = -9999\nbbl = {1, 1, 0}\n"
                                    "spectra names = {a, b}\nfwhm = {1, 2, 3}\n",
         "whole.sli": SIX}, "whole.sli", ""),
    "a .hdr file that is not ENVI's": (
        {"esri.hdr": "BYTEORDER I\nNROWS 2\nNCOLS 3\n", "esri.bil": bytes(12)}, "esri.bil",
        "not an ENVI header"),
}


@pytest.mark.parametrize("name", ODD_FILES)
def test_odd_files_get_one_verdict_and_equal_values(tmp_path, name):
    files, given, reason = ODD_FILES[name]
    for file_name, content in files.items():
        write(tmp_path / file_name, content)
    core = require_one_verdict(tmp_path / given)
    assert core["reason"].startswith(reason) and (reason or not core["reason"]), core
    if given.endswith(".hdr"):
        # The core and the command refuse a header's own path; Python looks
        # for its data file, and finds none.
        with pytest.raises(FileNotFoundError):
            varnholt.SpectralLibrary(tmp_path / given)
