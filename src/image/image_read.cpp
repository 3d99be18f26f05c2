// Image::Read: a window's samples, gathered row by row from as few
// positioned reads as the layout allows, converted or copied into the
// caller's order.

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "header/envi_codes.h"
#include "image/image_file.h"
#include "image/window_rows.h"
#include "spectral/sample_conversion.h"
#include "spectral/sample_types.h"

namespace varnholt {
namespace {

// The most bytes one read fetches, unless a single row is larger: large
// enough that a read costs little beside its bytes (a request to a server,
// too), small enough to stay in cache while it is converted.
constexpr std::uint64_t kReadLimit = std::uint64_t{4} << 20;

bool Inside(std::int64_t first, std::int64_t count, std::int64_t extent) {
  return first >= 0 && count >= 0 && first <= extent && count <= extent - first;
}

// Whether stored samples of ENVI `byte_order` must be reversed to be read
// as this machine's numbers.
bool NeedsSwap(std::uint8_t byte_order) {
  return IsBigEndian(byte_order) != kHostIsBigEndian;
}

// What one call fills: the caller's buffers and the request's rule.
class RowSink {
 public:
  RowSink(const Image& image, const ImageRequest& request, void* values, bool* mask)
      : image_(image),
        request_(request),
        width_(image.layout().width),
        swap_(NeedsSwap(image.layout().byte_order)),
        values_(static_cast<unsigned char*>(values)),
        mask_(mask) {}

  void Deliver(const unsigned char* samples, const WindowRow& row) {
    const bool to_double = request_.form == SampleForm::kDouble;
    const bool judge = mask_ != nullptr || request_.missing_as_nan;
    double* doubles = nullptr;
    if (to_double && row.out_step == 1) {
      doubles = reinterpret_cast<double*>(values_) + row.out_first;
    } else if (to_double || judge) {
      scratch_.resize(row.count);
      doubles = scratch_.data();
    }
    const auto count = static_cast<std::size_t>(row.count);
    if (doubles != nullptr) {
      ConvertSamples(samples, image_.layout().data_type, image_.layout().byte_order, count,
                     doubles);
    }
    if (to_double && row.out_step != 1) {
      auto* out = reinterpret_cast<double*>(values_);
      for (std::size_t k = 0; k < count; ++k) out[row.out_first + k * row.out_step] = doubles[k];
    } else if (!to_double) {
      CopyStored(samples, row);
    }
    if (judge) Judge(doubles, row);
  }

 private:
  void CopyStored(const unsigned char* samples, const WindowRow& row) {
    const auto width = static_cast<std::size_t>(width_);
    const auto count = static_cast<std::size_t>(row.count);
    if (row.out_step == 1) {
      unsigned char* out = values_ + row.out_first * width;
      std::memcpy(out, samples, count * width);
      if (swap_ && width > 1) {
        for (std::size_t k = 0; k < count; ++k) ReverseBytes(out + k * width, width_);
      }
      return;
    }
    for (std::size_t k = 0; k < count; ++k) {
      unsigned char* out = values_ + (row.out_first + k * row.out_step) * width;
      std::memcpy(out, samples + k * width, width);
      if (swap_) ReverseBytes(out, width_);
    }
  }

  void Judge(const double* doubles, const WindowRow& row) {
    const MissingValues& missing = image_.missing_values();
    auto* out = reinterpret_cast<double*>(values_);
    for (std::size_t k = 0; k < row.count; ++k) {
      // A bip row runs across the window's bands; any other lies in one.
      const std::int64_t band =
          row.band >= 0 ? row.band : request_.window.band0 + static_cast<std::int64_t>(k);
      const bool bad = missing(doubles[k], static_cast<std::size_t>(band));
      const std::uint64_t at = row.out_first + k * row.out_step;
      if (mask_ != nullptr) mask_[at] = bad;
      if (bad && request_.missing_as_nan) out[at] = std::numeric_limits<double>::quiet_NaN();
    }
  }

  const Image& image_;
  const ImageRequest& request_;
  std::int32_t width_;
  bool swap_;
  unsigned char* values_;
  bool* mask_;
  std::vector<double> scratch_;
};

}  // namespace

bool Image::Contains(const ImageWindow& window) const {
  return Inside(window.x0, window.width, layout_.samples) &&
         Inside(window.y0, window.height, layout_.lines) &&
         Inside(window.band0, window.bands, layout_.bands);
}

Status Image::Read(const ImageRequest& request, void* values, std::size_t values_bytes,
                   bool* mask) const {
  if (!data_.IsOpen()) return Status::Fail(Reason::kBadRequest);
  if (request.missing_as_nan && request.form != SampleForm::kDouble) {
    return Status::Fail(Reason::kBadRequest);
  }
  const ImageWindow& window = request.window;
  if (!Contains(window)) return Status::Fail(Reason::kOutsideImage);
  // Inside a cube the file holds, so neither product passes 64 bits.
  const std::uint64_t count = *window.Count();
  if (count * ValueBytes(request.form) != values_bytes) return Status::Fail(Reason::kSizeMismatch);
  if (count == 0) return Status::Ok();
  if (values == nullptr) return Status::Fail(Reason::kBadRequest);

  RowSink sink(*this, request, values, mask);
  WindowRows rows(layout_, window, request.order == SampleOrder::kLineSampleBand);
  const auto width = static_cast<std::uint64_t>(layout_.width);
  std::vector<WindowRow> group;
  std::uint64_t group_start = 0;
  std::uint64_t group_end = 0;
  std::vector<unsigned char> bytes;
  const auto flush = [&]() -> Status {
    bytes.resize(static_cast<std::size_t>(group_end - group_start));
    if (const Status read = data_.ReadAt(group_start, bytes.data(), bytes.size()); !read) {
      return read;
    }
    for (const WindowRow& row : group) {
      sink.Deliver(bytes.data() + (row.offset - group_start), row);
    }
    group.clear();
    return Status::Ok();
  };
  WindowRow row;
  while (rows.Next(row)) {
    const std::uint64_t row_bytes = row.count * width;
    const std::uint64_t row_end = row.offset + row_bytes;
    if (!group.empty() && row.joins_previous &&
        row_end - group_start <= std::max(kReadLimit, row_bytes)) {
      group.push_back(row);
      group_end = row_end;
      continue;
    }
    if (!group.empty()) {
      if (const Status read = flush(); !read) return read;
    }
    group.push_back(row);
    group_start = row.offset;
    group_end = row_end;
  }
  return flush();
}

}  // namespace varnholt
