#ifndef VARNHOLT_TOOLS_LIBRARY_SOURCE_H
#define VARNHOLT_TOOLS_LIBRARY_SOURCE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "varnholt/image_header_info.h"

namespace varnholt::tool {

// A spectral library whose spectra go into a new one: its header's values,
// with the entries a copy carries beyond the record.
struct LibrarySource {
  std::string path;
  std::string header_path;
  ST_ImageHeaderInfo info;
  std::int32_t header_offset = 0;
  std::optional<double> scale_factor;  // only when the header declares one
  std::optional<double> data_ignore_value;
  std::vector<double> fwhm;
  std::vector<double> bbl;

  // One wavelength per sample: the header's, or none when it gives another
  // number of them.
  std::vector<double> Wavelengths() const;
};

// Reads the header of the library `path` (NAME.hdr, else NAME.sli.hdr).
// Throws Failure, naming the file, when there is no such file or header,
// when the file is an image rather than a library, when its data type
// cannot be converted, or when the data file holds fewer spectra than the
// header promises.
LibrarySource OpenLibrarySource(const std::string& path);

// The stored samples of the spectra `indexes` (each checked by the caller),
// one after another, in one pass over the data file.
std::vector<unsigned char> ReadRawSpectra(const LibrarySource& source,
                                          const std::vector<std::int32_t>& indexes);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_LIBRARY_SOURCE_H
