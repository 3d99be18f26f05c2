#ifndef VARNHOLT_SRC_IDENTIFY_IMAGE_LINES_H
#define VARNHOLT_SRC_IDENTIFY_IMAGE_LINES_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/read_only_file.h"
#include "platform/status.h"
#include "resample/band_header.h"
#include "spectral/data_layout.h"
#include "spectral/missing_samples.h"

namespace varnholt {

// An image's lines as reflectance spectra, pixel after pixel, in any
// interleave: each value divided by the reflectance scale factor, NaN where
// a sample is missing (NaN or the data ignore value; bbl is the comparison's
// business). One reader per thread.
class ImageLines {
 public:
  // Opens the data file of the image whose header is `header`; kShortData
  // when it holds less than the header describes.
  Status Open(const std::string& path, const BandHeader& header, const CubeLayout& layout);

  // Line `line` as samples x bands values.
  Status Read(std::int64_t line, std::vector<double>& pixels);

 private:
  bool ReadAt(std::uint64_t first, std::uint64_t count, unsigned char* out);

  CubeLayout layout_;
  MissingSamples missing_{std::nullopt, 0};
  double scale_ = 1;
  ReadOnlyFile file_;
  std::vector<unsigned char> raw_;
  std::vector<double> converted_;
};

}  // namespace varnholt

#endif  // VARNHOLT_SRC_IDENTIFY_IMAGE_LINES_H
