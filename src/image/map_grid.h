#ifndef VARNHOLT_SRC_IMAGE_MAP_GRID_H
#define VARNHOLT_SRC_IMAGE_MAP_GRID_H

#include <optional>
#include <string_view>

namespace varnholt {

// The map coordinates of pixel centres of a north-up image: sample x lies
// at x0 + x * dx, line y at y0 + y * dy (dy < 0 for a map whose north is up).
struct MapGrid {
  double x0 = 0;
  double dx = 0;
  double y0 = 0;
  double dy = 0;
};

// The grid a "map info" value gives: {projection, reference x, reference y,
// easting, northing, x size, y size, ...}, where the reference pixel is
// counted from 1 and (1, 1) names the upper left corner of the first pixel,
// as GDAL's ENVI driver reads it. Nothing for a value that does not give
// those six numbers, for pixel sizes that are not positive, or for a map
// rotated by a "rotation=" item other than 0: its pixels do not lie on
// axes of map x and y.
std::optional<MapGrid> NorthUpGrid(std::string_view map_info_value);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_IMAGE_MAP_GRID_H
