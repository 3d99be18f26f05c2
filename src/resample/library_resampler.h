#ifndef VARNHOLT_SRC_RESAMPLE_LIBRARY_RESAMPLER_H
#define VARNHOLT_SRC_RESAMPLE_LIBRARY_RESAMPLER_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "resample/band_header.h"
#include "resample/resample_matrix.h"
#include "spectral/library_writer.h"

namespace varnholt {

struct LibraryResampleOptions {
  std::optional<std::int32_t> data_type;  // 4 or 5; default the input's when 5, else 4
  bool force = false;                     // replace an existing library
  std::string units;                      // the target's "wavelength units" as given, if any
  std::vector<std::string> band_names;    // of the target bands (response functions), or none
  std::string target;                     // what the bands came from, for the description
};

struct LibraryResampleResult {
  LibraryWriteResult write;  // the writer's outcome (kBadRequest problems included)
  bool read_failed = false;  // write.status is the input's
  std::size_t spectra = 0;
  std::int32_t data_type = 4;  // as written
  std::size_t missing_values = 0;
  // Of those, the values missing in some spectra only: they lacked too many
  // of the samples a band needs (the rest are the matrix's missing bands).
  std::size_t sparse_missing = 0;
  bool ok() const { return write.ok(); }
};

// Resamples every spectrum of the library `input` (its header `header`)
// with `matrix` into a new library at `output` through the library writer:
// the same spectra names, the target's wavelength, fwhm and units, its band
// names, the input's reflectance scale factor; a value without one is the
// input's data ignore value (else -1e34, then declared).
LibraryResampleResult ResampleLibrary(const std::string& input, const BandHeader& header,
                                      const ResampleMatrix& matrix, const std::string& output,
                                      const LibraryResampleOptions& options);

// A header list item from free text: the characters a list cannot hold
// (commas, braces, line breaks) become '_', blanks at its edges go.
std::string AsListItem(std::string text);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_RESAMPLE_LIBRARY_RESAMPLER_H
