#ifndef VARNHOLT_SRC_REFERENCES_ZARR_REFERENCES_H
#define VARNHOLT_SRC_REFERENCES_ZARR_REFERENCES_H

#include <cstdint>
#include <optional>
#include <string>

#include "platform/status.h"

namespace varnholt {

struct ReferenceOptions {
  // Lines (spectra, for a library) per chunk; none: DefaultChunkLines.
  std::optional<std::int64_t> chunk_lines;
  // The data file's URL as the references name it, for a file that will be
  // served from elsewhere; empty: DataUrlOf the path given.
  std::string url;
};

// A failure of ZarrReferencesOf: the reason, and where the reason alone does
// not say it, what keeps the file from being described (for messages).
struct ReferenceFailure {
  Status status;
  std::string detail;
};

// The reference description (fsspec's JSON reference format, version 1)
// that presents the ENVI image or spectral library whose data file is
// `data_path` (local or a GDAL virtual path) as a Zarr format 2 group:
// array "data" (ZarrArrayOf: the stored dimension order, uncompressed chunks
// whose byte ranges include the header offset, xarray's dimension names in
// "_ARRAY_DIMENSIONS", the header's values as attributes, the data ignore
// value as fill value where the type holds it), and where the header gives
// one value per band the coordinates "wavelength" (with the header's units),
// "fwhm" and "bbl", and a library's spectrum names as "name". A last chunk
// that would reach past the end of the data file is stored in the
// description itself (its bytes, padded), since Zarr reads whole chunks.
//
// Refused, with the reason: the header locator's and reader's failures,
// kIsHeader for a header's own path, kNotEnvi; kUnsupportedData (with a
// detail) for what a Zarr array cannot describe: a data type without a Zarr
// type the library reads, an unknown interleave, negative sizes or offset, a
// compressed data file, frame offsets (bytes between frames that the array
// would take for samples); kShortData for a data file that does not hold
// every sample; kUnsupportedPath for a virtual path with no URL and no
// `options.url`; kBadRequest for fewer than one line per chunk.
struct ZarrReferences {
  std::string json;
  std::string header_path;  // the header described, which no output may replace
};
std::optional<ZarrReferences> ZarrReferencesOf(const std::string& data_path,
                                               const ReferenceOptions& options,
                                               ReferenceFailure& failure);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_REFERENCES_ZARR_REFERENCES_H
