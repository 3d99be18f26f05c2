#ifndef VARNHOLT_SRC_RESAMPLE_TARGET_SOURCE_H
#define VARNHOLT_SRC_RESAMPLE_TARGET_SOURCE_H

#include <cstdint>
#include <optional>
#include <string>

#include "platform/status.h"
#include "resample/band_header.h"
#include "resample/bands.h"

namespace varnholt {

// Where the target bands come from.
enum class TargetKind : std::uint8_t {
  kLike,   // any ENVI header's wavelength and fwhm (of an image or a library)
  kBands,  // a CSV of band centres and FWHM
  kSrf,    // tabulated responses: a spectral library, or a CSV (NAME.csv)
  kAny,    // by the file: a CSV of either shape, an image's bands, a library's
           // spectra as responses
};

struct TargetRequest {
  TargetKind kind = TargetKind::kLike;
  std::string path;
  std::string units;           // for a CSV: overrides the column's unit
  std::optional<double> fwhm;  // every Gaussian band's FWHM
};

// Loads the target. A failure of the file itself is its status; a file
// that does not describe a target gives Ok and false in `problem` (not
// empty). `problem` is empty on success.
Status LoadTarget(const TargetRequest& request, TargetBands& target, std::string& problem);

// The spectra to resample: the header of `path` and its bands; with
// `fwhm_path`, the source's FWHM from that file (see ParseSourceFwhm)
// instead of its header's. As LoadTarget reports.
Status LoadSource(const std::string& path, const std::string& fwhm_path, BandHeader& header,
                  SourceBands& source, std::string& problem);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_RESAMPLE_TARGET_SOURCE_H
