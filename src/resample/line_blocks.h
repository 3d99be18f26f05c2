#ifndef VARNHOLT_SRC_RESAMPLE_LINE_BLOCKS_H
#define VARNHOLT_SRC_RESAMPLE_LINE_BLOCKS_H

#include <cstdint>
#include <string>

#include "platform/atomic_file.h"
#include "platform/progress.h"
#include "platform/status.h"
#include "resample/resample_matrix.h"
#include "spectral/data_layout.h"
#include "spectral/missing_samples.h"

namespace varnholt {

struct LineBlockJob {
  std::string input;  // the image's data file
  CubeLayout layout;  // its layout, checked against the file's size
  const ResampleMatrix* matrix = nullptr;
  MissingSamples missing{std::nullopt, 0};
  Interleave out_interleave = Interleave::kBsq;
  std::int32_t out_data_type = 4;  // 4 or 5, little-endian
  double ignore_value = -1e34;     // written for a value that is missing
  unsigned threads = 1;
  ProgressCallback progress;  // lines written of all lines
};

struct LineBlockResult {
  Status status;
  bool read_failed = false;  // the status is the input's, not the output's
  std::uint64_t missing_values = 0;
};

// Resamples every pixel of the image into `out`, blocks of lines at a time
// over `threads` workers, each reading its own blocks with its own handle
// and converting nothing it need not: samples in the machine's byte order
// are weighed in their stored type. Each block is written at its place in
// the file as it is done (bsq's band planes in parts), so memory stays a
// block per worker whatever the image's size.
LineBlockResult ResampleLineBlocks(const LineBlockJob& job, AtomicFile& out);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_RESAMPLE_LINE_BLOCKS_H
