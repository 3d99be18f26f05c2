#ifndef VARNHOLT_PYTHON_SPECTRA_READER_H
#define VARNHOLT_PYTHON_SPECTRA_READER_H

#include <cstdint>
#include <string>

#include "platform/status.h"
#include "spectral/library_data.h"

namespace varnholt::python {

// Reads every spectrum of the library at `path` laid out as `layout`, and
// converts the samples of `data_type` in `byte_order` into `out`, which holds
// layout.spectra x layout.samples doubles, in one pass over the data file.
// Call it without the GIL; nothing of Python is touched.
Status ReadAllSpectra(const std::string& path, const LibraryLayout& layout, std::int32_t data_type,
                      std::uint8_t byte_order, double* out);

}  // namespace varnholt::python

#endif  // VARNHOLT_PYTHON_SPECTRA_READER_H
