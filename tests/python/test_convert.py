"""convert() against numpy's own reading of the same bytes."""

import numpy as np
import pytest

import varnholt

# ENVI code and the numpy type of its samples.
FORMATS = [(1, "u1"), (2, "i2"), (3, "i4"), (4, "f4"), (5, "f8"),
           (12, "u2"), (13, "u4"), (14, "i8"), (15, "u8")]


@pytest.mark.parametrize("code, kind", FORMATS)
@pytest.mark.parametrize("byte_order, prefix", [(0, "<"), (1, ">")])
def test_every_format_in_both_byte_orders(code, kind, byte_order, prefix):
    dtype = np.dtype(prefix + kind)
    rng = np.random.default_rng(code)
    if dtype.kind == "f":
        samples = rng.normal(size=257).astype(dtype)
        samples[:3] = [np.inf, -0.0, np.nan]
    else:
        info = np.iinfo(dtype)
        samples = rng.integers(info.min, info.max, size=257, dtype=dtype.newbyteorder("="),
                               endpoint=True).astype(dtype)
        samples[:2] = [info.min, info.max]
    expected = samples.astype(np.float64)
    for data in (samples.tobytes(), bytearray(samples.tobytes()), memoryview(samples.tobytes()),
                 samples):
        values = varnholt.convert(data, code, byte_order)
        assert values.dtype == np.float64
        np.testing.assert_array_equal(values, expected)


def test_arrays_give_their_bytes_in_memory_order():
    samples = np.arange(12, dtype="<i2").reshape(3, 4)
    np.testing.assert_array_equal(varnholt.convert(samples[:, ::2], 2), [0, 2, 4, 6, 8, 10])
    # Byte order other than 1 is little endian, as the library reads it.
    np.testing.assert_array_equal(varnholt.convert(b"\x01\x00", 12, 7), [1.0])
    assert varnholt.convert(b"", 4).shape == (0,)


@pytest.mark.parametrize("data, code, byte_order, error", [
    (b"\0" * 8, 6, 0, ValueError),     # complex: a known code the library does not convert
    (b"\0" * 8, 0, 0, ValueError),
    (b"\0" * 3, 2, 0, ValueError),     # not a whole number of samples
    (b"\0" * 4, 4, 256, ValueError),
    ("text", 1, 0, TypeError),
    (3.5, 1, 0, TypeError),
])
def test_refusals(data, code, byte_order, error):
    with pytest.raises(error):
        varnholt.convert(data, code, byte_order)
