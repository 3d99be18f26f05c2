/*
 * Splits a "map info" value into items, accepts it only if items 1 to 6 are finite numbers and any
 * later rotation item is zero, then moves the reference point to the centre of the first pixel.
 */
#include "image/map_grid.h"

#include <cmath>
#include <string>
#include <vector>

#include "header/header_text.h"
#include "platform/ascii_case.h"

namespace varnholt {
namespace {

// The number must fill the whole text: "30" passes, while "30m", an empty item and an infinity
// give nothing.
std::optional<double> Number(std::string_view text) {
  std::size_t used = 0;
  const double value = ParseRealPrefix(text, &used);
  if (used == 0 || used != text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<MapGrid> NorthUpGrid(std::string_view map_info_value) {
  std::vector<std::string_view> items;
  ForEachListItem(CleanHeaderValueView(map_info_value),
                  [&](std::string_view item) { items.push_back(item); });
  if (items.size() < 7) return std::nullopt;
  double numbers[6];
  for (int i = 0; i < 6; ++i) {
    const std::optional<double> number = Number(items[static_cast<std::size_t>(i) + 1]);
    if (!number) return std::nullopt;
    numbers[i] = *number;
  }
  for (std::size_t i = 7; i < items.size(); ++i) {
    const std::string_view item = items[i];
    if (!StartsWithIgnoringAsciiCase(item, "rotation")) continue;
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::optional<double> angle = Number(TrimSpacesView(item.substr(equals + 1)));
    if (!angle || *angle != 0) return std::nullopt;
  }
  const double ref_x = numbers[0], ref_y = numbers[1];
  const double easting = numbers[2], northing = numbers[3];
  const double size_x = numbers[4], size_y = numbers[5];
  if (!(size_x > 0) || !(size_y > 0)) return std::nullopt;
  MapGrid grid;
  grid.dx = size_x;
  grid.dy = -size_y;
  // The reference names a pixel's corner, so half a pixel is added to reach its centre: reference
  // x 1, easting 500000 and size 30 give x0 = 500015.
  grid.x0 = easting - (ref_x - 1) * size_x + 0.5 * size_x;
  grid.y0 = northing + (ref_y - 1) * size_y - 0.5 * size_y;
  return grid;
}

}  // namespace varnholt
