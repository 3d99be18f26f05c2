#ifndef VARNHOLT_TOOLS_SVG_PLOT_H
#define VARNHOLT_TOOLS_SVG_PLOT_H

#include <string>
#include <vector>

namespace varnholt::tool {

struct PlotSeries {
  std::string name;
  std::vector<double> x;
  std::vector<double> y;
};

struct LinePlot {
  std::string title;
  std::string x_label;
  std::string y_label;
  std::vector<PlotSeries> series;
  bool integer_x = false;  // x holds sample numbers: ticks at whole numbers only
};

// True for a value drawn as a gap: not finite, or one of the huge markers
// (such as -1.23e34) that spectral libraries use for deleted points.
bool IsMissingValue(double value);

// A standalone SVG document: framed axes with grid, ticks and labels, one
// <path> per series (an empty one when it has nothing to draw; gaps at
// missing values), each in its own colour, and a legend with the names,
// whole and with their blanks, wrapped over several lines where long. The
// value axis leaves room above and below the data.
std::string RenderSvgPlot(const LinePlot& plot);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_SVG_PLOT_H
