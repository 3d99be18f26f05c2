#ifndef VARNHOLT_SRC_REFERENCES_ZARR_ARRAY_H
#define VARNHOLT_SRC_REFERENCES_ZARR_ARRAY_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "spectral/data_layout.h"

namespace varnholt {

// A data file's samples as one Zarr (format 2) array of uncompressed chunks:
// the dimensions in the order the file stores them, so that every chunk is
// one run of bytes. bsq: (band, y, x), a chunk per band or per block of lines
// of a band; bil: (y, band, x) and bip: (y, x, band), blocks of lines; a
// library: (spectrum, wavelength), blocks of spectra.
struct ZarrChunk {
  std::string key;           // "0.3.0"
  std::uint64_t offset = 0;  // in the data file, the header offset included
  std::uint64_t bytes = 0;   // a whole chunk, also where the array ends inside it
};

struct ZarrArray {
  std::string dtype;  // "<f4", ">i2", "|u1"
  std::vector<std::string> dimensions;
  std::vector<std::int64_t> shape;
  std::vector<std::int64_t> chunks;
  std::int64_t chunk_lines = 0;
  std::vector<ZarrChunk> chunk_list;
};

// The Zarr type of ENVI `data_type` in `byte_order` (1: most significant
// byte first, anything else: least); nothing for a code Zarr has no type of
// or the library does not read.
std::optional<std::string> ZarrDtypeOf(std::int32_t data_type, std::uint8_t byte_order);

// Lines (spectra, for a library) per chunk when the caller gives none: a
// bsq band whole; otherwise blocks of about 8 MiB, a number that divides the
// lines evenly where one lies between half that size and it, so that the
// last chunk need not reach past the data.
std::int64_t DefaultChunkLines(const CubeLayout& layout, bool library);

// The array of `layout` (whose data type ZarrDtypeOf knows) in chunks of
// `chunk_lines` lines (at least 1; more than there are is all of them).
// Nothing when a byte position passes 64 bits.
std::optional<ZarrArray> ZarrArrayOf(const CubeLayout& layout, bool library,
                                     std::int64_t chunk_lines);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_REFERENCES_ZARR_ARRAY_H
