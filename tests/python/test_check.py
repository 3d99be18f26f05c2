"""varnholt.check against `varnholt check --json`: the same findings, from the
same core call, for the corpus and for headers with one fault each."""

import json
import os
import subprocess

import pytest

import varnholt
from conftest import write

COMMAND = os.environ.get("VARNHOLT_COMMAND")
needs_command = pytest.mark.skipif(not COMMAND, reason="no varnholt command built")

TIDY = ("ENVI\nsamples = 2\nlines = 3\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
        "data type = 2\ninterleave = bsq\nbyte order = 0\n")


def command_findings(*paths):
    run = subprocess.run([COMMAND, "check", "--json", *map(str, paths)], capture_output=True,
                         check=False)
    assert run.returncode in (0, 1), run.stderr
    return json.loads(run.stdout), run.returncode


def python_findings(*paths, strict=False):
    result = varnholt.check(list(paths), strict=strict)
    return [finding.to_dict() for finding in result], result


@needs_command
def test_corpus_findings_equal_the_command(corpus):
    want, status = command_findings(corpus)
    got, result = python_findings(str(corpus))
    assert got == want
    assert result.ok == (status == 0)
    assert want, "the corpus holds faulty headers"


# One fault each, as in the command's own table: (header text, data bytes or
# None for no data file, the codes expected).
FAULTY = [
    ("tidy", TIDY, 12, []),
    ("not ENVI", TIDY.replace("ENVI\n", "ncols 2\n"), 12, ["not-envi"]),
    ("NUL byte", TIDY.replace("lines", "li\0es"), 12, ["nul-byte"]),
    ("unclosed brace", TIDY + "description = {never\nclosed\n", 12, ["unclosed-brace"]),
    ("samples missing", TIDY.replace("samples = 2\n", ""), 12, ["missing-key"]),
    ("bad interleave", TIDY.replace("bsq", "rows"), 12, ["bad-interleave"]),
    ("no data file", TIDY, None, ["no-data-file"]),
    ("short data file", TIDY, 10, ["data-size"]),
    ("longer data file", TIDY, 14, ["data-size"]),
    ("upper-case samples", TIDY.replace("samples", "SAMPLES"), 12, ["unread-key"]),
    ("wavelength count", TIDY + "wavelength = {400, 500}\n", 12, ["count-mismatch"]),
    ("Latin-1 text", TIDY.encode() + b"description = {caf\xe9}\n", 12, ["not-utf8"]),
    ("library with two bands",
     "ENVI\nsamples = 3\nlines = 2\nbands = 2\nheader offset = 0\n"
     "file type = ENVI Spectral Library\ndata type = 4\ninterleave = bsq\nbyte order = 0\n",
     24, None),
]


@needs_command
@pytest.mark.parametrize("name,text,data,codes", FAULTY, ids=[case[0] for case in FAULTY])
def test_faulty_headers_give_the_command_findings(tmp_path, name, text, data, codes):
    header = write(tmp_path / "scene.hdr", text)
    if data is not None:
        write(tmp_path / "scene.img", b"\0" * data)
    want, status = command_findings(header)
    got, result = python_findings(header)
    assert got == want
    assert result.ok == (status == 0)
    if codes is not None:
        assert [finding.code for finding in result] == codes


def test_result_reads_like_the_exit_status(tmp_path):
    header = write(tmp_path / "scene.hdr", TIDY.replace("byte order = 0\n", ""))
    write(tmp_path / "scene.img", b"\0" * 12)
    result = varnholt.check(header)
    assert [f.code for f in result] == ["missing-key"] and result.warnings and not result.errors
    assert result.ok and result.checked == 1
    assert not varnholt.check(header, strict=True).ok
    finding = result[0]
    assert finding.line is None and finding.severity == "warning" and finding.file == header
    assert str(finding) == header + ": warning: " + finding.message

    write(tmp_path / "scene.img", b"\0" * 10)
    assert not varnholt.check(tmp_path).ok  # a directory is searched for headers
    assert [f.code for f in varnholt.check(tmp_path / "scene.img")] == ["missing-key",
                                                                         "data-size"]


def test_paths_that_lead_to_no_header(tmp_path):
    missing = str(tmp_path / "missing.img")
    assert [(f.file, f.code) for f in varnholt.check(missing)] == [(missing, "no-such-file")]
    (tmp_path / "empty").mkdir()
    with pytest.raises(ValueError, match="no headers found"):
        varnholt.check(tmp_path / "empty")
