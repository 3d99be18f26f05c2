#ifndef VARNHOLT_SRC_RESAMPLE_IMAGE_RESAMPLER_H
#define VARNHOLT_SRC_RESAMPLE_IMAGE_RESAMPLER_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/progress.h"
#include "platform/status.h"
#include "resample/band_header.h"
#include "resample/resample_matrix.h"
#include "spectral/data_layout.h"

namespace varnholt {

struct ImageResampleOptions {
  std::int32_t data_type = 4;            // 4 or 5
  std::optional<Interleave> interleave;  // default: the input's
  unsigned threads = 1;
  bool force = false;  // replace an existing output
  double ignore_value = -1e34;
  std::vector<std::string> band_names;  // of the target bands, written when one per band
  ProgressCallback progress;            // lines done of every pass's lines, when given
};

struct ImageResampleResult {
  Status status;
  std::string problem;  // with kBadRequest: what is wrong with the input
  std::string path;     // the file a failure concerns
  std::uint64_t missing_values = 0;
  bool ok() const { return status.ok(); }
};

// Resamples every pixel of the image `input` (its header `header`) with
// `matrix` into a new image at `output` with its header beside it
// (NAME.hdr): the same samples and lines, the target's bands, the input's
// "map info" and "coordinate system string". The input is read and the
// output written a block of lines at a time over `threads` workers (see
// ResampleLineBlocks), so memory stays bounded whatever the image's size,
// in one pass whatever the interleaves. Both files are
// written to temporaries and renamed into place, data then header, only
// once complete: a failure leaves no part behind.
ImageResampleResult ResampleImage(const std::string& input, const BandHeader& header,
                                  const ResampleMatrix& matrix, const std::string& output,
                                  const ImageResampleOptions& options);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_RESAMPLE_IMAGE_RESAMPLER_H
