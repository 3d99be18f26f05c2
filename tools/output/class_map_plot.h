#ifndef VARNHOLT_TOOLS_OUTPUT_CLASS_MAP_PLOT_H
#define VARNHOLT_TOOLS_OUTPUT_CLASS_MAP_PLOT_H

#include <cstdint>
#include <string>
#include <vector>

#include "output/svg_plot.h"

namespace varnholt::tool {

// A class map to draw: `samples` x `lines` class numbers, line after line,
// with the names and the colour table (red, green, blue per class) of its
// header.
struct ClassMapPicture {
  std::string title;
  std::int64_t samples = 0;
  std::int64_t lines = 0;
  std::vector<std::uint16_t> classes;
  std::vector<std::string> names;
  std::vector<std::uint8_t> lookup;
};

// The largest map drawn, in pixels along either side: each pixel becomes
// at least one point of the picture.
constexpr std::int64_t kMaxDrawnSide = 2048;

// A standalone SVG document of the map, each pixel a square in its class's
// colour (runs of one class in a line drawn as one rectangle), framed, with a
// legend right of it: a swatch and the name of every class the map holds, in
// class order.
PlotImage RenderClassMap(const ClassMapPicture& picture);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_OUTPUT_CLASS_MAP_PLOT_H
