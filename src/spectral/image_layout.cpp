/*
 * Turns a header record and its offset into a CubeLayout, checking the fields in a fixed order and
 * reporting the first that fails; the sizes are copied before the checks, so a refused header
 * still leaves its raw values in the layout.
 */
#include "spectral/image_layout.h"

#include "spectral/sample_conversion.h"

namespace varnholt {

LayoutProblem ImageLayoutOf(const ST_ImageHeaderInfo& info, std::int32_t header_offset,
                            CubeLayout& layout) {
  // Starting from defaults leaves nothing of an earlier header behind.
  layout = CubeLayout{};
  layout.samples = info.samples;
  layout.lines = info.lines;
  layout.bands = info.bands;
  layout.data_type = info.data_type;
  layout.byte_order = info.byte_order;
  layout.width = SampleWidth(info.data_type);
  if (layout.width == 0) return LayoutProblem::kDataType;
  if (info.samples < 0 || info.lines < 0 || info.bands < 0) return LayoutProblem::kNegativeSize;
  const std::optional<Interleave> interleave = InterleaveOf(info.interleave, info.bands);
  if (!interleave) return LayoutProblem::kInterleave;
  layout.interleave = *interleave;
  if (header_offset < 0) return LayoutProblem::kNegativeOffset;
  layout.offset = static_cast<std::uint64_t>(header_offset);
  return LayoutProblem::kNone;
}

}  // namespace varnholt
