#ifndef VARNHOLT_SRC_IMAGE_IMAGE_WINDOW_H
#define VARNHOLT_SRC_IMAGE_IMAGE_WINDOW_H

#include <cstdint>
#include <optional>

namespace varnholt {

// A box of an image's samples: `width` samples from x0, `height` lines from
// y0, `bands` bands from band0. One pixel's spectrum is a window of width
// and height 1 over every band; one band is the whole image in one band.
struct ImageWindow {
  std::int64_t x0 = 0;
  std::int64_t y0 = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t band0 = 0;
  std::int64_t bands = 0;

  // width x height x bands; nothing when negative or past 64 bits.
  std::optional<std::uint64_t> Count() const;
};

}  // namespace varnholt

#endif  // VARNHOLT_SRC_IMAGE_IMAGE_WINDOW_H
