#ifndef VARNHOLT_TOOLS_SVG_PLOT_H
#define VARNHOLT_TOOLS_SVG_PLOT_H

#include <optional>
#include <string>
#include <vector>

namespace varnholt::tool {

struct PlotSeries {
  std::string name;
  std::vector<double> x;
  std::vector<double> y;
};

struct PlotRange {
  double low = 0;
  double high = 1;
};

// Sizes are in points: the text is 13 points high whatever the size.
struct LinePlot {
  std::string title;  // none drawn when empty
  std::string x_label;
  std::string y_label;
  std::vector<PlotSeries> series;
  bool integer_x = false;  // x holds sample numbers: ticks at whole numbers only
  double width = 960;
  double height = 0;                 // 0: 540, or taller when the legend needs it
  std::optional<PlotRange> x_range;  // the axis exactly as given, else from the data
  std::optional<PlotRange> y_range;
};

struct PlotImage {
  std::string svg;
  double width = 0;  // in points, as the document declares them
  double height = 0;
};

// The smallest size a plot is drawn at, in points.
constexpr double kMinPlotWidth = 240;
constexpr double kMinPlotHeight = 160;

// True for a value drawn as a gap: not finite, or one of the huge markers
// (such as -1.23e34) that spectral libraries use for deleted points.
bool IsMissingValue(double value);

// A standalone SVG document: framed axes with grid, ticks and labels, one
// <path> per series (an empty one when it has nothing to draw; gaps at
// missing values), each in its own colour, and a legend with the names,
// whole and with their blanks, wrapped over several lines where long: right
// of the frame, or below it in a plot narrower than 560 points. The value
// axis leaves room above and below the data, but does not run below 0 when
// no value does. Returns nothing when the legend leaves the frame no room
// (a small plot of many spectra).
std::optional<PlotImage> RenderSvgPlot(const LinePlot& plot);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_SVG_PLOT_H
