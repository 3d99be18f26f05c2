"""read_header, Header, update_header and Header.save."""

import json
import os
import subprocess
import threading

import numpy as np
import pytest

import varnholt
from conftest import as_other_user, corpus_dir, write

SCENE = """ENVI
description = {Sample scene}
samples = 4
lines = 3
bands = 3
header offset = 0
file type = ENVI Standard
data type = 2
interleave = bsq
byte order = 0
map info = {UTM, 1, 1, 500000, 4000000, 30, 30, 33, North}
band names = {
 Red, Green,
 NIR}
wavelength = {650, 550, 830}
class lookup = {0, 0, 0, 255, 0, 0}
"""


@pytest.fixture
def scene(tmp_path):
    write(tmp_path / "scene.img", b"\0" * 24)
    write(tmp_path / "scene.hdr", SCENE)
    return tmp_path / "scene.img"


def test_values_are_attributes_named_like_the_record(scene):
    header = varnholt.read_header(scene)
    assert (header.samples, header.lines, header.bands, header.data_type) == (4, 3, 3, 2)
    assert header.description == "Sample scene"
    assert header.interleave == "bsq" and header.file_type == "ENVI Standard"
    assert header.band_names == ["Red", "Green", "NIR"]
    assert header.wavelength.dtype == np.float64
    assert header.wavelength.tolist() == [650.0, 550.0, 830.0]
    assert header.class_lookup.dtype == np.uint8
    assert header.class_lookup.tolist() == [0, 0, 0, 255, 0, 0]
    assert header.spectra_names == [] and header.class_names == []
    assert header.header_path == str(scene.with_suffix(".hdr"))
    assert header.data_path == str(scene)
    values = header.to_dict()
    assert set(values) >= {"samples", "wavelength", "class_lookup", "header_path", "data_path"}
    values["band_names"].append("changed")  # a copy: the header keeps its own
    assert header.band_names == ["Red", "Green", "NIR"]


@pytest.mark.skipif(not os.environ.get("VARNHOLT_COMMAND"), reason="no varnholt command built")
@pytest.mark.parametrize("given", ["scene.img", "scene.hdr"])
def test_one_vocabulary_with_the_commands_json(scene, given):
    """`varnholt header --json` and to_dict() name and give the same values;
    the command's 0.1 key image_file is an alias kept until 0.2."""
    path = scene.parent / given
    command = json.loads(subprocess.run(
        [os.environ["VARNHOLT_COMMAND"], "header", str(path), "--json"],
        check=True, capture_output=True, text=True).stdout)
    values = varnholt.read_header(path).to_dict()
    assert set(command) - {"image_file"} == set(values)
    for key, value in values.items():
        value = value.tolist() if isinstance(value, np.ndarray) else value
        assert command[key] == value, key
    assert command["data_path"] == str(scene)


def test_paths_may_be_str_bytes_or_pathlike(scene):
    for path in (str(scene), os.fsencode(str(scene)), scene):
        assert varnholt.read_header(path).samples == 4
    with pytest.raises(TypeError):
        varnholt.read_header(42)


@pytest.mark.parametrize("call", [
    lambda path: varnholt.read_header(path),
    lambda path: varnholt.update_header(path, samples=4),
    lambda path: varnholt.SpectralLibrary(path),
    lambda path: varnholt.write_library(path, [[1.0]], ["a"], None),
])
def test_a_path_holding_a_nul_byte_is_refused(scene, call):
    # The system would read the path only up to the NUL: "scene.img\0x"
    # would name scene.img.
    for path in (str(scene) + "\0x", os.fsencode(str(scene)) + b"\0x"):
        with pytest.raises(ValueError, match="null byte"):
            call(path)
    assert sorted(p.name for p in scene.parent.iterdir()) == ["scene.hdr", "scene.img"]


def test_missing_files_raise_file_not_found(tmp_path):
    with pytest.raises(FileNotFoundError) as missing_data:
        varnholt.read_header(tmp_path / "absent.img")
    assert missing_data.value.filename == str(tmp_path / "absent.img")
    write(tmp_path / "lonely.img", b"")
    with pytest.raises(FileNotFoundError) as missing_header:
        varnholt.read_header(tmp_path / "lonely.img")
    assert "no header" in str(missing_header.value)
    assert missing_header.value.filename == str(tmp_path / "lonely.hdr")


def test_update_header_merges_and_keeps_other_entries(scene):
    header = varnholt.update_header(scene, band_names=["B1", "B2", "B3"], interleave="BIL",
                                    wavelength=np.array([400.5, 500, 600]))
    assert header.band_names == ["B1", "B2", "B3"]
    assert header.interleave == "bil"  # stored in lower case, as the command does
    assert header.wavelength.tolist() == [400.5, 500.0, 600.0]
    text = open(scene.with_suffix(".hdr")).read()
    assert "map info = {UTM, 1, 1, 500000, 4000000, 30, 30, 33, North}\n" in text
    assert "header offset = 0\n" in text
    again = varnholt.read_header(scene)
    assert again.band_names == header.band_names
    np.testing.assert_array_equal(again.wavelength, header.wavelength)


def test_save_writes_changed_attributes_and_reads_back(scene):
    header = varnholt.read_header(scene)
    header.band_names.append("SWIR")
    header.bands = 4
    header.wavelength = [650, 550, 830, 1600]
    assert header.save() is header
    assert varnholt.read_header(scene).band_names == ["Red", "Green", "NIR", "SWIR"]
    assert header.bands == 4 and header.reflectance_scale_factor == 1.0


@pytest.mark.parametrize("name, value, error", [
    ("samples", "4", TypeError),
    ("samples", 4.0, TypeError),
    ("samples", True, TypeError),
    ("byte_order", False, TypeError),
    ("class_lookup", [True, False, True], TypeError),
    ("band_names", "Red", TypeError),
    ("band_names", ["Red", 3], TypeError),
    ("description", 5, TypeError),
    ("wavelength", [[1, 2]], ValueError),
    ("class_lookup", [0, 256], ValueError),
    ("class_lookup", [-1], ValueError),
])
def test_assignments_of_the_wrong_kind_are_refused_at_once(scene, name, value, error):
    header = varnholt.read_header(scene)
    with pytest.raises(error):
        setattr(header, name, value)
    with pytest.raises(AttributeError):
        header.sampels = 4


@pytest.mark.parametrize("values", [
    {"samples": -1},
    {"lines": 2**31},
    {"data_type": 7},
    {"byte_order": 2},
    {"interleave": "bsx"},
    {"description": "a } b"},
    {"description": "tab\there"},
    {"band_names": ["Red", "Green, Blue", "NIR"]},
    {"band_names": ["Red", "", "NIR"]},
    {"wavelength": [1.0, float("nan"), 3.0]},
    {"reflectance_scale_factor": 10000.0},
])
def test_values_the_command_refuses_are_refused_and_the_header_is_untouched(scene, values):
    before = scene.with_suffix(".hdr").read_bytes()
    with pytest.raises(ValueError):
        varnholt.update_header(scene, **values)
    assert scene.with_suffix(".hdr").read_bytes() == before


def test_unknown_keywords_are_refused(scene):
    with pytest.raises(TypeError, match="sampels"):
        varnholt.update_header(scene, sampels=4)


def test_two_writers_at_once_both_keep_their_changes(scene):
    # Each rewrite reads the header afresh under its lock, so neither thread
    # writes back a stale value of the other's key.
    def rewrite(key, values):
        for value in values:
            varnholt.update_header(scene, **{key: value})

    threads = [threading.Thread(target=rewrite, args=("description", [f"d{i}" for i in range(15)])),
               threading.Thread(target=rewrite, args=("samples", list(range(100, 115))))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    header = varnholt.read_header(scene)
    assert (header.description, header.samples) == ("d14", 114)


def test_a_value_assigned_is_written_even_when_the_earlier_read_held_it(scene):
    # Judged against the earlier read alone, an assignment back to the value
    # that read gave was no change, and another writer's value stayed.
    header = varnholt.read_header(scene)
    varnholt.update_header(scene, samples=7, description="other")
    header.samples = 4
    header.save()
    assert (header.samples, header.description) == (4, "other")
    assert varnholt.read_header(scene).samples == 4


def test_extras_and_raw_entries_come_from_the_same_read(tmp_path):
    write(tmp_path / "scene.img", b"\0" * 24)
    write(tmp_path / "scene.hdr", SCENE + "header offset = 8\nfwhm = {10, 11, 12}\nbbl = {1, 0, 1}\n"
          "data ignore value = -9999\nsensor type = {Unknown}\n")
    header = varnholt.read_header(tmp_path / "scene.img")
    assert header.header_offset == 8  # the last entry of a key, as for the record
    assert header.data_ignore_value == -9999.0
    assert header.fwhm.tolist() == [10, 11, 12] and header.bbl.tolist() == [1, 0, 1]
    assert header.entries["band names"] == "{\n Red, Green,\n NIR}"
    assert header.entries["sensor type"] == "{Unknown}"
    assert header.entries["header offset"] == "8"
    with pytest.raises(TypeError):
        header.entries["samples"] = "5"
    plain = varnholt.read_header(write(tmp_path / "plain.hdr", "ENVI\nsamples = 2\n"))
    assert (plain.header_offset, plain.data_ignore_value, plain.fwhm.size, plain.bbl.size) == (
        0, None, 0, 0)


def test_a_header_with_a_scale_factor_is_rewritten_only_when_asked(scene):
    hdr = scene.with_suffix(".hdr")
    write(hdr, SCENE + "reflectance scale factor = 10000\n")
    with pytest.raises(ValueError, match="reset_scale_factor"):
        varnholt.update_header(scene, description="new")
    header = varnholt.update_header(scene, description="new", reset_scale_factor=True)
    assert header.reflectance_scale_factor == 1.0 and header.description == "new"


def test_latin1_texts_read_and_stay_latin1(tmp_path):
    data = write(tmp_path / "lib.img", b"")
    hdr = tmp_path / "lib.hdr"
    write(hdr, "ENVI\ndescription = {Messung bei 20 \xb0C}\nwavelength units = \xb5m\n"
          .encode("latin-1"))
    header = varnholt.read_header(data)
    assert header.description == "Messung bei 20 °C" and header.wavelength_units == "µm"
    varnholt.update_header(data, description="Gemessen in Zürich")
    assert b"Gemessen in Z\xfcrich" in hdr.read_bytes()
    assert varnholt.read_header(data).description == "Gemessen in Zürich"


def test_utf8_texts_round_trip(tmp_path):
    data = write(tmp_path / "lib.img", b"")
    hdr = tmp_path / "lib.hdr"
    write(hdr, "ENVI\ndescription = {}\nwavelength units = µm\n")
    header = varnholt.update_header(data, description="Ångström")
    assert header.wavelength_units == "µm" and header.description == "Ångström"
    assert "Ångström".encode() in hdr.read_bytes()


def test_a_managed_key_the_header_lacks_is_added(tmp_path):
    data = write(tmp_path / "scene.img", b"")
    write(tmp_path / "scene.hdr", "ENVI\nsamples = 4\nlines = 3\n")
    header = varnholt.update_header(data, byte_order=1, description="added")
    assert (header.byte_order, header.description) == (1, "added")


def test_a_header_the_caller_may_not_replace_raises_permission_error(open_dir):
    write(open_dir / "scene.img", b"")
    write(open_dir / "scene.hdr", SCENE)
    before = (open_dir / "scene.hdr").read_bytes()
    with pytest.raises(PermissionError):
        as_other_user(varnholt.update_header, str(open_dir / "scene.img"), description="x")
    assert (open_dir / "scene.hdr").read_bytes() == before


@pytest.mark.parametrize("content, reason", [
    (b"BYTEORDER I\nNROWS 20\nNCOLS 30\n", "not an ENVI header"),     # an ESRI header
    (b"\x5c\x01\x00\x00" + b"\0" * 344, "not a text file"),          # an Analyze header
    (b"ENVI\nsamples = 4\n\0\nlines = 3\n", "not a text file"),
])
def test_what_is_no_envi_header_raises_value_error(tmp_path, content, reason):
    data = write(tmp_path / "brain.img", b"")
    write(tmp_path / "brain.hdr", content)
    for call in (varnholt.read_header, varnholt.SpectralLibrary,
                 lambda path: varnholt.update_header(path, samples=5)):
        with pytest.raises(ValueError, match=reason):
            call(data)
    assert (tmp_path / "brain.hdr").read_bytes() == content


def test_a_header_named_after_the_whole_file_is_found_and_rewritten(tmp_path):
    data = write(tmp_path / "lib.sli", b"")
    write(tmp_path / "lib.sli.hdr", "ENVI\nsamples = 4\nlines = 0\nband names = {a, b}\n")
    header = varnholt.update_header(data, band_names=["c", "d"])
    assert header.header_path == str(tmp_path / "lib.sli.hdr")
    assert "c, d}" in (tmp_path / "lib.sli.hdr").read_text()
    assert not (tmp_path / "lib.hdr").exists()
    # NAME.hdr, where there is one, comes first.
    write(tmp_path / "lib.hdr", "ENVI\nsamples = 7\n")
    assert varnholt.read_header(data).samples == 7


def test_a_header_given_itself_finds_its_data_file(tmp_path):
    write(tmp_path / "scene.hdr", SCENE)
    assert varnholt.read_header(tmp_path / "scene.hdr").data_path is None
    write(tmp_path / "scene.bsq", b"\0" * 24)
    header = varnholt.read_header(tmp_path / "scene.hdr")
    assert header.header_path == str(tmp_path / "scene.hdr")
    assert header.data_path == str(tmp_path / "scene.bsq")


@pytest.mark.parametrize("meanwhile, refusal", [
    (SCENE + "reflectance scale factor = 10000\n", "reflectance scale factor = 10000.0"),
    ("NOT ENVI\n" + SCENE.split("\n", 1)[1], "not an ENVI header"),
])
def test_save_judges_the_header_as_another_writer_left_it(scene, meanwhile, refusal):
    # The checks run on the header read afresh under the lock at the save,
    # not on what read_header saw before another writer changed it.
    hdr = scene.with_suffix(".hdr")
    header = varnholt.read_header(scene)
    write(hdr, meanwhile)
    header.samples = 5
    with pytest.raises(ValueError, match=refusal):
        header.save()
    assert hdr.read_text() == meanwhile


def test_a_scale_factor_another_writer_added_is_reset_only_when_asked(scene):
    hdr = scene.with_suffix(".hdr")
    header = varnholt.read_header(scene)
    write(hdr, SCENE + "reflectance scale factor = 10000\n")
    header.samples = 5
    header.save(reset_scale_factor=True)
    assert (header.samples, header.reflectance_scale_factor) == (5, 1.0)


def small_and_long_headers(tmp_path, corpus):
    """(data file, values it already holds) for a small header and, with the
    corpus, a copy of a 1 415-line USGS library header."""
    write(tmp_path / "scene.img", b"\0" * 24)
    write(tmp_path / "scene.hdr", SCENE + "; a comment\n\n")
    cases = [(tmp_path / "scene.img", {"samples": 4, "band_names": ["Red", "Green", "NIR"]})]
    if corpus is not None:
        usgs = corpus / "pycoal"
        write(tmp_path / "usgs.hdr", (usgs / "s06av95a_envi.hdr").read_bytes())
        write(tmp_path / "usgs.sli", (usgs / "s06av95a_envi.sli").read_bytes())
        cases.append((tmp_path / "usgs.sli", {"samples": 224, "interleave": "bsq"}))
    return cases


def test_a_save_that_changes_nothing_writes_nothing(tmp_path):
    for data, values in small_and_long_headers(tmp_path, corpus_dir()):
        hdr = data.with_suffix(".hdr")
        before, stat = hdr.read_bytes(), hdr.stat()
        header = varnholt.update_header(data, **values)
        header.save()
        after = hdr.stat()
        assert hdr.read_bytes() == before
        assert (after.st_ino, after.st_mtime_ns) == (stat.st_ino, stat.st_mtime_ns)
        for name, value in values.items():
            assert getattr(header, name) == value


def test_comment_lines_are_kept_other_lines_without_equals_dropped(scene):
    hdr = scene.with_suffix(".hdr")
    write(hdr, SCENE.replace("map info", "; where it lies\nstray text\nmap info") + "; end\n")
    varnholt.update_header(scene, samples=5)
    text = hdr.read_text()
    assert "\n; where it lies\nmap info = {UTM" in text and text.endswith("; end\n")
    assert "stray text" not in text
