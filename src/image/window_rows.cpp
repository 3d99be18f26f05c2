/*
 * Walks a window as runs of samples that lie together, in rising file order. The constructor lays
 * the window's x, y and band ranges on the file's outer, middle and inner axes and gives each its
 * step in the output. Next turns the place on the outer and middle axes into a byte offset and an
 * output position, then advances the middle axis first. It also keeps the previous row's end and
 * outer index, which decide whether the next row joins it.
 */
#include "image/window_rows.h"

#include <algorithm>

namespace varnholt {
namespace {

// Bytes that cost less to read over than one more read call (a page; a
// bil pixel's bands, a line apart, then come in one read).
constexpr std::uint64_t kCheapGap = 4096;

}  // namespace

std::optional<std::uint64_t> ImageWindow::Count() const {
  if (width < 0 || height < 0 || bands < 0) return std::nullopt;
  std::uint64_t count = 0;
  // Both products are checked in turn, so a width x height past 64 bits gives nothing even when
  // `bands` is 0.
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                             &count) ||
      __builtin_mul_overflow(count, static_cast<std::uint64_t>(bands), &count)) {
    return std::nullopt;
  }
  return count;
}

WindowRows::WindowRows(const CubeLayout& layout, const ImageWindow& window, bool pixel_major)
    : width_(static_cast<std::uint64_t>(layout.width)),
      offset_(layout.offset),
      bip_(layout.interleave == Interleave::kBip) {
  const auto w = static_cast<std::uint64_t>(window.width);
  const auto h = static_cast<std::uint64_t>(window.height);
  const auto nb = static_cast<std::uint64_t>(window.bands);
  // Steps of the output along x, y and band.
  const std::uint64_t sx = pixel_major ? nb : 1;
  // For 3 samples, 2 lines and 4 bands the steps along x, y and band are 4, 12, 1 with pixel_major
  // and 1, 3, 6 without.
  const std::uint64_t sy = pixel_major ? w * nb : w;
  const std::uint64_t sb = pixel_major ? 1 : h * w;
  const Axis x{window.x0, window.width, layout.samples, sx};
  const Axis y{window.y0, window.height, layout.lines, sy};
  const Axis band{window.band0, window.bands, layout.bands, sb};
  switch (layout.interleave) {
    case Interleave::kBsq:
      outer_ = band, middle_ = y, inner_ = x, band_axis_ = 0;
      break;
    case Interleave::kBil:
      outer_ = y, middle_ = band, inner_ = x, band_axis_ = 1;
      break;
    case Interleave::kBip:
      outer_ = y, middle_ = x, inner_ = band, band_axis_ = 2;
      break;
  }
  // An empty window starts at its end, so the first Next returns false. Otherwise a middle count
  // of 0 would never equal the incremented m_.
  if (outer_.count == 0 || middle_.count == 0 || inner_.count == 0) o_ = outer_.count;
}

bool WindowRows::Next(WindowRow& row) {
  if (o_ >= outer_.count) return false;
  const std::int64_t outer = outer_.first + o_;
  const std::int64_t middle = middle_.first + m_;
  // Within the cube, which fits 64 bits: no product here can wrap.
  const std::uint64_t sample =
      (static_cast<std::uint64_t>(outer) * static_cast<std::uint64_t>(middle_.extent) +
       static_cast<std::uint64_t>(middle)) *
          static_cast<std::uint64_t>(inner_.extent) +
      static_cast<std::uint64_t>(inner_.first);
  row.offset = offset_ + sample * width_;
  row.count = static_cast<std::uint64_t>(inner_.count);
  row.out_first = static_cast<std::uint64_t>(o_) * outer_.out_step +
                  static_cast<std::uint64_t>(m_) * middle_.out_step;
  row.out_step = inner_.out_step;
  row.band = band_axis_ == 0 ? outer : band_axis_ == 1 ? middle : -1;
  const std::uint64_t bytes = row.count * width_;
  // Rows rise in the file, so this cannot wrap. With 4-byte bsq samples, a window 100 wide in an
  // image 1000 wide leaves gaps of 3600 bytes and its lines join; at 2000 wide the gap is 7600 and
  // they do not.
  const std::uint64_t gap = row.offset - previous_end_;
  row.joins_previous = previous_outer_ >= 0 &&
                       (gap <= std::max(bytes, kCheapGap) || (bip_ && previous_outer_ == outer));
  previous_end_ = row.offset + bytes;
  previous_outer_ = outer;
  if (++m_ == middle_.count) {
    m_ = 0;
    ++o_;
  }
  return true;
}

}  // namespace varnholt
