#ifndef VARNHOLT_SRC_SPECTRAL_IMAGE_LAYOUT_H
#define VARNHOLT_SRC_SPECTRAL_IMAGE_LAYOUT_H

#include <cstdint>

#include "spectral/data_layout.h"
#include "varnholt/image_header_info.h"

namespace varnholt {

// What keeps a header's data file from being read as a cube of samples.
enum class LayoutProblem : std::uint8_t {
  kNone,
  kDataType,        // a data type the library does not convert
  kNegativeSize,    // samples, lines or bands below 0
  kInterleave,      // not bsq, bil or bip (or none, for more than one band)
  kNegativeOffset,  // a header offset below 0
};

// The layout of the data file that `info` and its header offset describe.
// `layout` holds every field only when the result is kNone.
LayoutProblem ImageLayoutOf(const ST_ImageHeaderInfo& info, std::int32_t header_offset,
                            CubeLayout& layout);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_SPECTRAL_IMAGE_LAYOUT_H
