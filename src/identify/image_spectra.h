#ifndef VARNHOLT_SRC_IDENTIFY_IMAGE_SPECTRA_H
#define VARNHOLT_SRC_IDENTIFY_IMAGE_SPECTRA_H

#include <cstdint>
#include <string>
#include <vector>

#include "identify/references.h"
#include "image/image_file.h"
#include "platform/status.h"

namespace varnholt {

// An image opened as queries for identification: its bands, what its
// header says beyond them, and its lines as reflectance spectra.
class ImageSpectra {
 public:
  // Opens the image through the core's reader. The status is the file's
  // reason; an image that cannot be compared (a spectral library, a layout
  // the library does not read, no wavelength per band) gives Ok and
  // `problem`.
  Status Open(const std::string& path, std::string& problem);

  const Image& image() const { return image_; }
  const QueryBands& bands() const { return bands_; }
  // Whether its "data units" or description say radiance.
  bool DeclaresRadiance() const;
  // "map info" and "coordinate system string" as header lines, for a
  // classification of it.
  std::vector<std::string> GeoreferenceLines() const;

  // Line `line` as samples x bands values, pixel after pixel: each value
  // divided by the reflectance scale factor, NaN where a sample is missing
  // (NaN, the data ignore value, bbl = 0). Safe from several threads.
  Status ReadLine(std::int64_t line, std::vector<double>& pixels) const;

 private:
  Image image_;
  QueryBands bands_;
  double scale_ = 1;
};

// Whether a header's "data units" or description say radiance.
bool MentionsRadiance(const std::string& data_units, const std::string& description);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_IDENTIFY_IMAGE_SPECTRA_H
