"""ENVI headers and spectral libraries, read and rewritten by the Varnholt library.

read_header(path) gives a Header whose attributes are the managed values;
update_header(path, **values) and Header.save() merge changed values into the
header file; SpectralLibrary(path) gives spectra as numpy arrays by index or
name; convert(data, data_type, byte_order) turns raw samples into float64;
write_library(path, spectra, names, wavelengths) writes a new library.
Failures raise exceptions that carry the library's reason.
"""

from ._varnholt import (
    Header,
    SpectralLibrary,
    __version__,
    convert,
    read_header,
    update_header,
    write_library,
)

__all__ = [
    "Header",
    "SpectralLibrary",
    "convert",
    "read_header",
    "update_header",
    "write_library",
]
