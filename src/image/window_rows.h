#ifndef VARNHOLT_SRC_IMAGE_WINDOW_ROWS_H
#define VARNHOLT_SRC_IMAGE_WINDOW_ROWS_H

#include <cstdint>

#include "image/image_window.h"
#include "spectral/data_layout.h"

namespace varnholt {

// One row of a window as the data file holds it: `count` samples lying one
// after another from byte `offset`, which go to the output from value
// `out_first` on, `out_step` values apart. `band` is the band of every
// sample of the row, or -1 when the row runs across bands (bip).
struct WindowRow {
  std::uint64_t offset = 0;
  std::uint64_t count = 0;
  std::uint64_t out_first = 0;
  std::uint64_t out_step = 1;
  std::int64_t band = -1;
  // Worth one read with the row before it: it follows it in the file, the
  // bytes between them are no more than the row's own (a window nearly as
  // wide as the image) or a page, or both lie in one line of a bip file,
  // whose pixels are only a few bands apart (a band of a bip image is then
  // one read per line, not one per pixel).
  bool joins_previous = false;
};

// The rows of a window in file order. The window must lie inside the
// layout's cube and the cube inside 64 bits (CubeEnd). The output is the
// window in band-line-sample order or, with `pixel_major`,
// line-sample-band order.
class WindowRows {
 public:
  WindowRows(const CubeLayout& layout, const ImageWindow& window, bool pixel_major);

  // The next row; false after the last.
  bool Next(WindowRow& row);

 private:
  // The file's three axes, outermost first (bsq: band, line, sample; bil:
  // line, band, sample; bip: line, sample, band), each with the window's
  // range on it and the output's step along it.
  struct Axis {
    std::int64_t first = 0;
    std::int64_t count = 0;
    std::int64_t extent = 0;
    std::uint64_t out_step = 0;
  };
  Axis outer_, middle_, inner_;
  int band_axis_ = 0;  // 0 outer, 1 middle, 2 inner
  std::uint64_t width_ = 0;
  std::uint64_t offset_ = 0;
  bool bip_ = false;
  std::int64_t o_ = 0;  // the next row's place on the outer and middle axes
  std::int64_t m_ = 0;
  std::uint64_t previous_end_ = 0;
  std::int64_t previous_outer_ = -1;
};

}  // namespace varnholt

#endif  // VARNHOLT_SRC_IMAGE_WINDOW_ROWS_H
