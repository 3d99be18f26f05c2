"""SpectralLibrary and write_library on the bundled sample library and on
libraries written by the tests."""

import sys
import threading
import time

import numpy as np
import pytest

import varnholt
from conftest import SAMPLE_DATA, write


def test_spectra_by_index_and_name(samples):
    lib = varnholt.SpectralLibrary(samples / "surfaces.sli")
    assert len(lib) == 12 and lib.samples == 301 and lib.data_type == 4
    assert lib.names[3] == "Kaolinite" and lib.wavelength_units == "Nanometers"
    assert lib.wavelengths.dtype == np.float64 and lib.wavelengths[[0, -1]].tolist() == [400, 2500]
    kaolinite = lib["Kaolinite"]
    assert kaolinite.dtype == np.float64 and kaolinite.shape == (301,)
    np.testing.assert_array_equal(kaolinite, lib[3])
    np.testing.assert_array_equal(lib[-1], lib[11])
    np.testing.assert_array_equal(lib[np.int64(3)], kaolinite)
    assert kaolinite[0] == np.float32(0.5857)  # float32 samples, converted exactly
    assert "Kaolinite" in lib and "kaolinite" not in lib and 3 not in lib


def test_the_big_endian_copy_reads_alike(samples):
    little = varnholt.SpectralLibrary(samples / "surfaces.sli")
    big = varnholt.SpectralLibrary(samples / "surfaces_be.sli")
    assert big.byte_order == 1
    np.testing.assert_array_equal(big.to_numpy(), little.to_numpy())
    assert big.raw(0).dtype == np.dtype(">f4") and little.raw(0).dtype == np.dtype("<f4")
    np.testing.assert_array_equal(big.raw("Snow"), little.raw(11))


def test_to_numpy_and_iteration_agree_with_single_reads(samples):
    lib = varnholt.SpectralLibrary(samples / "surfaces.sli")
    everything = lib.to_numpy()
    assert everything.shape == (12, 301) and everything.dtype == np.float64
    for index, (name, spectrum) in enumerate(lib):
        assert name == lib.names[index]
        np.testing.assert_array_equal(spectrum, everything[index])
        np.testing.assert_array_equal(lib[index], everything[index])
    data = np.fromfile(samples / "surfaces.sli", dtype="<f4").reshape(12, 301)
    np.testing.assert_array_equal(everything, data.astype(np.float64))


def test_unknown_names_suggest_close_ones_and_bad_indexes_raise_index_error(samples):
    lib = varnholt.SpectralLibrary(samples / "surfaces.sli")
    with pytest.raises(KeyError, match="Kaolinite"):
        lib["Kaolnite"]
    for index in (12, -13, 2**40):
        with pytest.raises(IndexError):
            lib[index]
    with pytest.raises(TypeError):
        lib[1.5]


LIBRARY_TYPE = "file type = ENVI Spectral Library"


def library(tmp_path, header_lines, data):
    """A library 'lib.sli' of the given header entries (a library's file type
    first) and data bytes."""
    lines = [LIBRARY_TYPE] + header_lines
    write(tmp_path / "lib.hdr", "ENVI\n" + "".join(line + "\n" for line in lines))
    return write(tmp_path / "lib.sli", data)


def test_spectra_without_names_iterate_as_none(tmp_path):
    path = library(tmp_path, ["samples = 2", "lines = 3", "data type = 2"],
                   np.arange(6, dtype="<i2").tobytes())
    lib = varnholt.SpectralLibrary(path)
    assert lib.names == [] and lib.wavelengths.shape == (0,)
    assert [name for name, _ in lib] == [None, None, None]
    np.testing.assert_array_equal(lib[2], [4.0, 5.0])


def test_the_header_offset_is_skipped(tmp_path):
    spectra = np.arange(6, dtype=">u2").reshape(3, 2)
    path = library(tmp_path, ["samples = 2", "lines = 3", "data type = 12", "byte order = 1",
                              "header offset = 5", "spectra names = {a, b, c}"],
                   b"HEADR" + spectra.tobytes())
    lib = varnholt.SpectralLibrary(path)
    np.testing.assert_array_equal(lib.to_numpy(), spectra)
    np.testing.assert_array_equal(lib["c"], [4, 5])
    np.testing.assert_array_equal(lib.raw(1), spectra[1])


def test_a_header_changed_since_the_library_was_opened_is_refused(tmp_path):
    path = library(tmp_path, ["samples = 2", "lines = 2", "data type = 1",
                              "spectra names = {a, b}"], bytes(range(8)))
    lib = varnholt.SpectralLibrary(path)
    write(tmp_path / "lib.hdr", f"ENVI\n{LIBRARY_TYPE}\nsamples = 4\nlines = 2\ndata type = 1\n")
    with pytest.raises(OSError, match="changed"):
        lib[0]
    with pytest.raises(KeyError, match="changed"):
        lib["a"]


def test_a_data_file_gone_since_the_library_was_opened_gives_the_file_layers_reason(tmp_path):
    path = library(tmp_path, ["samples = 2", "lines = 1", "data type = 4"], b"\0" * 8)
    lib = varnholt.SpectralLibrary(path)
    (tmp_path / "lib.sli").unlink()
    for call in (lambda: lib[0], lib.to_numpy):
        with pytest.raises(FileNotFoundError) as gone:
            call()
        assert gone.value.filename == path


def test_a_short_data_file_is_refused_not_half_read(tmp_path):
    path = library(tmp_path, ["samples = 4", "lines = 3", "data type = 4",
                              "spectra names = {a, b, c}"], b"\0" * 48)
    lib = varnholt.SpectralLibrary(path)
    # Refused whole, also for the spectra it holds: they may belong to another
    # header. Cut short once opened, every read refuses it; cut short before,
    # it is no readable library at all.
    (tmp_path / "lib.sli").write_bytes(b"\0" * 40)
    for call in (lambda: lib["a"], lambda: lib["c"], lambda: lib.raw(0), lib.to_numpy,
                 lambda: varnholt.SpectralLibrary(path)):
        with pytest.raises(OSError, match="holds 40 bytes; its header describes 48.*too short"):
            call()


def test_a_header_promising_billions_of_spectra_is_refused_before_any_allocation(tmp_path):
    path = library(tmp_path, ["samples = 2000", "lines = 2000000000", "data type = 5"], b"\0" * 40)
    with pytest.raises(OSError, match="too short"):
        varnholt.SpectralLibrary(path)


@pytest.mark.parametrize("lines, error", [
    (["samples = 2", "lines = 1", "data type = 6"], "which the library does not convert"),
    (["samples = -2", "lines = 1", "data type = 4"], "negative sizes \\(samples -2"),
    (["samples = 2", "lines = 1", "data type = 4", "interleave = xyz"], "interleave 'xyz'"),
])
def test_what_is_no_readable_library_raises_value_error(tmp_path, lines, error):
    with pytest.raises(ValueError, match=error):
        varnholt.SpectralLibrary(library(tmp_path, lines, b"\0" * 64))


@pytest.mark.parametrize("header, verdict", [
    ("file type = ENVI Spectral Library\nbands = 2\n", None),  # bands are not looked at
    ("file type = envi  spectral_library\n", None),
    ("", "its header gives no file type"),
    ("file type = ENVI Standard\nbands = 1\n", "image of 1 band .file type 'ENVI Standard'"),
])
def test_the_file_type_alone_makes_a_library(tmp_path, header, verdict):
    write(tmp_path / "lib.hdr", "ENVI\nsamples = 3\nlines = 2\ndata type = 4\n" + header)
    path = write(tmp_path / "lib.sli", np.arange(6, dtype="<f4").tobytes())
    if verdict is None:
        np.testing.assert_array_equal(varnholt.SpectralLibrary(path).to_numpy(),
                                      [[0, 1, 2], [3, 4, 5]])
    else:
        with pytest.raises(ValueError, match=verdict):
            varnholt.SpectralLibrary(path)


def test_missing_values_on_request_and_the_header_extras(tmp_path):
    spectra = np.array([[1, -9999, 3], [np.nan, 5, 6]], dtype="<f4")
    path = library(tmp_path, ["samples = 3", "lines = 2", "data type = 4", "header offset = 0",
                              "data ignore value = -9999", "bbl = {1, 1, 0}",
                              "fwhm = {10, 10, 12}", "spectra names = {a, b}",
                              "my key = {x,", " y}"], spectra.tobytes())
    lib = varnholt.SpectralLibrary(path)
    raw = lib.to_numpy()
    np.testing.assert_array_equal(raw[0], [1, -9999, 3])  # the default stays the values read
    expected = [[False, True, True], [True, False, True]]
    np.testing.assert_array_equal(np.isnan(lib.to_numpy(missing="nan")), expected)
    masked = lib.to_numpy(missing="mask")
    np.testing.assert_array_equal(masked.mask, expected)
    np.testing.assert_array_equal(masked.data[0], raw[0])
    np.testing.assert_array_equal(lib.spectrum("b", missing="mask").mask, expected[1])
    np.testing.assert_array_equal(np.isnan(lib.spectrum(0, missing="nan")), expected[0])
    with pytest.raises(ValueError, match="missing="):
        lib.spectrum(0, missing="zero")
    assert lib.data_ignore_value == -9999.0 and lib.header_offset == 0
    np.testing.assert_array_equal(lib.fwhm, [10, 10, 12])
    np.testing.assert_array_equal(lib.bbl, [1, 1, 0])
    assert lib.entries["my_key"] == "{x, y}" and lib.entries["data_ignore_value"] == "-9999"
    with pytest.raises(TypeError):
        lib.entries["my_key"] = "z"


STORED_TYPES = [(1, "u1"), (2, "i2"), (3, "i4"), (4, "f4"), (5, "f8"), (12, "u2"), (13, "u4"),
                (14, "i8"), (15, "u8")]


@pytest.mark.parametrize("data_type, kind", STORED_TYPES)
@pytest.mark.parametrize("byte_order", [0, 1])
def test_to_numpy_dtypes_equal_the_data_file(tmp_path, data_type, kind, byte_order):
    # Five spectra of 3 samples after a header offset; the last spectrum holds the
    # ignore value 7, and band 2 is bad.
    stored = np.dtype((">" if byte_order else "<") + kind)
    values = np.array([[0, 1, 2], [3, 4, 5], [6, 8, 9], [10, 11, 12], [7, 7, 100]])
    path = library(tmp_path, ["samples = 3", "lines = 5", f"data type = {data_type}",
                              f"byte order = {byte_order}", "header offset = 16",
                              "data ignore value = 7", "bbl = {1, 0, 1}"],
                   b"\xff" * 16 + values.astype(stored).tobytes())
    expected = np.fromfile(path, dtype=stored, offset=16).reshape(5, 3)
    lib = varnholt.SpectralLibrary(path)
    as_stored = lib.to_numpy(dtype="stored")
    assert as_stored.dtype == stored.newbyteorder("=") and as_stored.dtype.isnative
    np.testing.assert_array_equal(as_stored, expected)
    for dtype in (np.float64, np.float32, "float32", None):
        read = lib.to_numpy(dtype=dtype)
        assert read.dtype == (np.float32 if dtype in (np.float32, "float32") else np.float64)
        np.testing.assert_array_equal(read, expected.astype(read.dtype))
    missing = np.zeros((5, 3), dtype=bool)
    missing[:, 1] = True
    missing[4, :2] = True
    for dtype in (np.float64, np.float32, "stored"):
        masked = lib.to_numpy(dtype=dtype, missing="mask")
        assert isinstance(masked, np.ma.MaskedArray) and masked.dtype == lib.to_numpy(dtype).dtype
        np.testing.assert_array_equal(masked.mask, missing)
        np.testing.assert_array_equal(masked.data, lib.to_numpy(dtype))
    for dtype in (np.float64, np.float32) + (("stored",) if kind[0] == "f" else ()):
        with_nan = lib.to_numpy(dtype=dtype, missing="nan")
        np.testing.assert_array_equal(np.isnan(with_nan), missing)
        np.testing.assert_array_equal(with_nan[~missing], expected[~missing])
    if kind[0] != "f":
        with pytest.raises(ValueError, match="float dtype"):
            lib.to_numpy(dtype="stored", missing="nan")


def test_to_numpy_judges_missing_on_the_stored_samples_and_refuses_other_dtypes(tmp_path):
    # 16777217 becomes the ignore value 16777216 only once converted to float32.
    spectra = np.array([[16777217, 16777216, 5]], dtype="<i4")
    path = library(tmp_path, ["samples = 3", "lines = 1", "data type = 3",
                              "data ignore value = 16777216"], spectra.tobytes())
    lib = varnholt.SpectralLibrary(path)
    for dtype in (np.float32, np.float64, "stored"):
        np.testing.assert_array_equal(lib.to_numpy(dtype, missing="mask").mask,
                                      [[False, True, False]])
    for dtype in (np.int16, "complex", "nonsense", np.float16):
        with pytest.raises(ValueError, match="dtype= takes"):
            lib.to_numpy(dtype=dtype)
    (tmp_path / "empty").mkdir()
    empty = library(tmp_path / "empty", ["samples = 3", "lines = 0", "data type = 2"], b"")
    assert varnholt.SpectralLibrary(empty).to_numpy("stored", missing="mask").shape == (0, 3)


def test_write_library_round_trip(tmp_path):
    spectra = np.array([[0.25, 0.5, 0.75], [1.0, 2.0, 3.0]])
    for data_type, byte_order in [(4, 0), (5, 1), (2, 0), (12, 1)]:
        path = tmp_path / f"out_{data_type}_{byte_order}.sli"
        values = spectra if data_type in (4, 5) else spectra * 4
        lib = varnholt.write_library(path, values, ["first", "second"], [400, 500, 600],
                                     units="Nanometers", data_type=data_type,
                                     byte_order=byte_order, description="two spectra")
        assert isinstance(lib, varnholt.SpectralLibrary)
        assert (lib.data_type, lib.byte_order, lib.names) == (data_type, byte_order,
                                                              ["first", "second"])
        np.testing.assert_array_equal(lib.to_numpy(), values)
        assert lib.wavelengths.tolist() == [400, 500, 600]
        assert lib.header.description == "two spectra"


def test_write_library_refusals(tmp_path):
    path = tmp_path / "out.sli"
    varnholt.write_library(path, [[1.0, 2.0]], ["one"], None)
    before = path.read_bytes()
    with pytest.raises(FileExistsError):
        varnholt.write_library(path, [[3.0, 4.0]], ["one"], None)
    assert path.read_bytes() == before
    varnholt.write_library(path, [[3.0, 4.0]], ["one"], None, force=True)
    np.testing.assert_array_equal(varnholt.SpectralLibrary(path)[0], [3.0, 4.0])
    for spectra, names, wavelengths, data_type, match in [
        ([[1.0, 2.0]], ["a,b"], None, 4, "comma"),
        ([[1.0, 2.0]], ["a", "b"], None, 4, "rows"),
        ([[1.0, 2.0]], ["a"], [400.0], 4, "one value per sample"),
        ([[1.5, 2.0]], ["a"], None, 2, "does not fit"),
        ([1.0, 2.0], ["a"], None, 4, "two-dimensional"),
        ([[1.0, 2.0]], ["a"], None, 6, "not one the library converts"),
        ([[1.0, 2.0]], ["a"], [400.0, float("nan")], 4, "wavelength value 1 is not a finite"),
        ([[1.0, 2.0]], ["a"], [float("-inf"), 500.0], 4, "wavelength value 0 is not a finite"),
    ]:
        with pytest.raises(ValueError, match=match):
            varnholt.write_library(tmp_path / "new.sli", spectra, names, wavelengths,
                                   data_type=data_type)
        assert not (tmp_path / "new.sli").exists() and not (tmp_path / "new.hdr").exists()


def test_file_reads_release_the_gil(tmp_path):
    # With a long switch interval, another thread can only run during the
    # call if the call lets go of the interpreter lock.
    spectra = 512
    path = library(tmp_path, ["samples = 8192", f"lines = {spectra}", "data type = 4"],
                   np.ones((spectra, 8192), dtype="<f4").tobytes())
    lib = varnholt.SpectralLibrary(path)
    stamps = []
    stop = threading.Event()
    running = threading.Event()

    def spin():
        running.set()
        while not stop.is_set():
            stamps.append(time.perf_counter())

    old_interval = sys.getswitchinterval()
    sys.setswitchinterval(0.05)
    thread = threading.Thread(target=spin)
    thread.start()
    try:
        running.wait()
        seen = False
        for _ in range(5):
            begin = time.perf_counter()
            lib.to_numpy()
            end = time.perf_counter()
            if any(begin < stamp < end for stamp in stamps[-100000:]):
                seen = True
                break
    finally:
        stop.set()
        thread.join()
        sys.setswitchinterval(old_interval)
    assert seen, "no other thread ran while the library was read"


def test_nothing_is_printed_even_on_failures(tmp_path, capfd):
    path = library(tmp_path, ["samples = 2", "lines = 9", "data type = 4"], b"\0" * 8)
    calls = [lambda: varnholt.SpectralLibrary(path), lambda: varnholt.read_header(tmp_path / "x"),
             lambda: varnholt.read_header("/vsizip/" + str(tmp_path / "missing.zip") + "/a.img"),
             lambda: varnholt.SpectralLibrary(tmp_path / "lib.hdr")[0]]
    for call in calls:
        try:
            call()
        except (OSError, ValueError):
            pass
    captured = capfd.readouterr()
    assert (captured.out, captured.err) == ("", "")
