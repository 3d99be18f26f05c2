/*
 * Draws a class map as an SVG text with a legend beside it. RenderClassMap first fixes the cell
 * size and finds the classes in use, since the picture's size depends on both, and then writes
 * background, title, cells, frame and legend in that order, later shapes covering earlier ones.
 * Map and legend take their colours from the same lookup, so a swatch matches its cells.
 */
#include "output/class_map_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "output/xml_text.h"

namespace varnholt::tool {
namespace {

constexpr double kMargin = 24;
constexpr double kTitleHeight = 28;
constexpr double kMapSide = 480;  // points the longer side of a small map is drawn at
constexpr double kLegendRow = 20;
constexpr double kCharWidth = 7.5;  // about, at 13 points

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Class c owns three entries from 3 * c, so class 2 uses 6, 7 and 8. Entries past the end of the
// table count as 0, which makes a class without colours black. The buffer just holds '#', six
// digits and the terminator.
std::string Colour(const ClassMapPicture& picture, std::size_t c) {
  char text[8];
  const auto at = [&](std::size_t i) -> unsigned {
    return i < picture.lookup.size() ? picture.lookup[i] : 0;
  };
  std::snprintf(text, sizeof text, "#%02x%02x%02x", at(3 * c), at(3 * c + 1), at(3 * c + 2));
  return text;
}

}  // namespace

PlotImage RenderClassMap(const ClassMapPicture& picture) {
  const double longest = static_cast<double>(std::max(picture.samples, picture.lines));
  // Cells are whole points, at least 1: a longer side of 100 pixels gives cells of 4 points, one
  // of 1000 gives 1. The inner maximum avoids dividing by zero for an empty map.
  const double cell = std::max(1.0, std::floor(kMapSide / std::max(longest, 1.0)));
  const double map_width = cell * static_cast<double>(picture.samples);
  const double map_height = cell * static_cast<double>(picture.lines);

  std::vector<bool> present(picture.names.size(), false);
  for (std::uint16_t c : picture.classes) {
    // A class number without a name is still drawn in the map but gets no legend row.
    if (c < present.size()) present[c] = true;
  }
  std::size_t rows = 0;
  std::size_t widest = 0;
  for (std::size_t c = 0; c < present.size(); ++c) {
    if (!present[c]) continue;
    ++rows;
    widest = std::max(widest, picture.names[c].size());
  }
  // The width is estimated from the bytes of the longest name, so names with multi-byte characters
  // get more room than they need.
  const double legend_width = 40 + kCharWidth * static_cast<double>(widest);
  const double top = kMargin + (picture.title.empty() ? 0 : kTitleHeight);
  PlotImage image;
  image.width = kMargin + map_width + kMargin + legend_width + kMargin;
  // A long legend can reach below a small map, so the taller of the two sets the height.
  image.height = std::max(top + map_height, top + kLegendRow * static_cast<double>(rows)) + kMargin;

  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(image.width) +
                    "pt\" height=\"" + Number(image.height) + "pt\" viewBox=\"0 0 " +
                    Number(image.width) + " " + Number(image.height) +
                    "\" font-family=\"sans-serif\" font-size=\"13\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  if (!picture.title.empty()) {
    svg += "<text x=\"" + Number(kMargin) + "\" y=\"" + Number(kMargin + 14) +
           "\" font-size=\"15\">" + XmlEscaped(picture.title) + "</text>\n";
  }
  // Without crispEdges, smoothing could show thin seams between neighbouring rectangles.
  svg += "<g shape-rendering=\"crispEdges\">\n";
  for (std::int64_t y = 0; y < picture.lines; ++y) {
    std::int64_t x = 0;
    while (x < picture.samples) {
      // `classes` must hold samples * lines values, as the index is not checked. Runs end with
      // their line: 3 3 3 7 gives one rectangle three cells wide and one of a single cell.
      const std::uint16_t c = picture.classes[static_cast<std::size_t>(y * picture.samples + x)];
      std::int64_t end = x + 1;
      while (end < picture.samples &&
             picture.classes[static_cast<std::size_t>(y * picture.samples + end)] == c) {
        ++end;
      }
      svg += "<rect x=\"" + Number(kMargin + cell * static_cast<double>(x)) + "\" y=\"" +
             Number(top + cell * static_cast<double>(y)) + "\" width=\"" +
             Number(cell * static_cast<double>(end - x)) + "\" height=\"" + Number(cell) +
             "\" fill=\"" + Colour(picture, c) + "\"/>\n";
      x = end;
    }
  }
  svg += "</g>\n<rect x=\"" + Number(kMargin) + "\" y=\"" + Number(top) + "\" width=\"" +
         Number(map_width) + "\" height=\"" + Number(map_height) +
         "\" fill=\"none\" stroke=\"#444\"/>\n";
  const double legend_x = kMargin + map_width + kMargin;
  double legend_y = top;
  // This loop skips the same classes as the count above, so the rows written fit the height
  // reserved for them.
  for (std::size_t c = 0; c < present.size(); ++c) {
    if (!present[c]) continue;
    svg += "<rect x=\"" + Number(legend_x) + "\" y=\"" + Number(legend_y + 2) +
           "\" width=\"14\" height=\"14\" fill=\"" + Colour(picture, c) +
           "\" stroke=\"#444\"/>\n<text x=\"" + Number(legend_x + 22) + "\" y=\"" +
           Number(legend_y + 14) + "\">" + XmlEscaped(picture.names[c]) + "</text>\n";
    legend_y += kLegendRow;
  }
  svg += "</svg>\n";
  image.svg = std::move(svg);
  return image;
}

}  // namespace varnholt::tool
