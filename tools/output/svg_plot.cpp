/*
 * Lays out a line plot and writes it as one SVG text. RenderSvgPlot finds the data range, sizes
 * the legend from the series names, gives the frame the space left over and only then makes the
 * axes, because the number of ticks depends on the frame's size. Grid, axes, clipped curves and
 * legend are appended in that order, so later parts lie over earlier ones. Text passes through XML
 * escaping, and a plot too small for its contents gives an empty result.
 */
#include "output/svg_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <utility>

#include "header/text_encoding.h"
#include "output/axis_ticks.h"
#include "output/xml_text.h"

namespace varnholt::tool {
namespace {

// Twelve colours that stay apart on screen and in print; past twelve, the
// colours come round again with dashes.
constexpr std::array<std::string_view, 12> kColours = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728",
                                                       "#9467bd", "#8c564b", "#e377c2", "#7f7f7f",
                                                       "#bcbd22", "#17becf", "#111111", "#e6ab02"};
// The dash changes after each full round of colours, so 36 series look different and the next one
// repeats the first.
constexpr std::array<std::string_view, 3> kDashes = {"", "7 3", "2 3"};

// Lengths are in points, as the view box has the same numbers as the page size.
constexpr double kMinHeight = 540;
constexpr double kLeft = 84;
constexpr double kTop = 52;
// Holds the tick labels 22 below the frame and the axis label 48 below it.
constexpr double kBottomMargin = 64;
constexpr double kLegendRow = 20;
constexpr double kLegendCharWidth = 7.5;   // about, at 13 points
constexpr double kLegendBelowUnder = 560;  // plots narrower than this have the legend below
constexpr double kMinFrame = 60;           // the least frame width and height
constexpr double kHeadroom = 0.05;         // of the value range, above and below the data

// Code points of a valid UTF-8 text.
std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted, so a two-byte letter
  // counts once.
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// A legend name in lines of at most `line_chars` characters, broken after a
// blank where there is one, else at a character boundary. Nothing is lost:
// the lines joined give the name back.
std::vector<std::string> LegendLines(const std::string& raw, std::size_t line_chars) {
  // Repaired first, since the counting and cutting below rely on valid UTF-8. `rest` is a view
  // into this string.
  const std::string name = ReplacingInvalidUtf8(raw);
  std::vector<std::string> lines;
  std::string_view rest = name;
  // line_chars must be at least 1, or nothing would be cut and the loop would not end;
  // RenderSvgPlot passes 8 or more.
  while (CharacterCount(rest) > line_chars) {
    std::size_t cut = 0;
    for (std::size_t chars = 0; chars < line_chars; ++chars) {
      // Steps over one whole character: its first byte, then its continuation bytes.
      ++cut;
      while (cut < rest.size() && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) ++cut;
    }
    // The blank stays at the end of its line: "red oak leaf" at 9 characters gives "red oak " and
    // "leaf". A blank at the very start is no place to break, as the line would hold nothing else.
    const std::size_t blank = rest.substr(0, cut).rfind(' ');
    if (blank != std::string_view::npos && blank > 0) cut = blank + 1;
    lines.emplace_back(rest.substr(0, cut));
    rest.remove_prefix(cut);
  }
  lines.emplace_back(rest);
  return lines;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// The plot area in page points with the two axes that map onto it. Each axis needs a high that
// differs from its low, or the mapping divides by zero.
struct Frame {
  double left, top, right, bottom;
  Axis x, y;
  // For a frame from 84 to 484 and an axis from 0 to 10, the value 5 lands at 284.
  double X(double value) const {
    return left + (value - x.low) / (x.high - x.low) * (right - left);
  }
  // SVG counts y downwards, so the low end of the axis lies at the bottom and larger values are
  // subtracted from it.
  double Y(double value) const {
    return bottom - (value - y.low) / (y.high - y.low) * (bottom - top);
  }
};

// The data range over the values that are drawn.
void Extent(const std::vector<double>& values, double& low, double& high) {
  // Widens the range it is given, so one pair can run through several series; the caller starts it
  // at plus and minus infinity.
  for (double v : values) {
    if (IsMissingValue(v)) continue;
    low = std::min(low, v);
    high = std::max(high, v);
  }
}

std::string PathData(const Frame& frame, const PlotSeries& series) {
  std::string d;
  bool pen_down = false;
  // If the two lists differ in length, the surplus of the longer one is not drawn.
  const std::size_t n = std::min(series.x.size(), series.y.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (IsMissingValue(series.x[i]) || IsMissingValue(series.y[i])) {
      // Lifting the pen makes the next present point start with M instead of L, which leaves a gap
      // rather than a line across the missing value.
      pen_down = false;
      continue;
    }
    d += (d.empty() ? "" : " ") + std::string(pen_down ? "L" : "M") + Number(frame.X(series.x[i])) +
         "," + Number(frame.Y(series.y[i]));
    pen_down = true;
  }
  return d;
}

// Carries no stroke of its own; colour and width come from the group around it.
std::string Line(double x1, double y1, double x2, double y2) {
  return "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) +
         "\" y2=\"" + Number(y2) + "\"/>\n";
}

// `text` is escaped but `attributes` goes in as it is, so it must already be valid markup.
std::string Text(double x, double y, std::string_view attributes, std::string_view text) {
  return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\"" +
         std::string(attributes.empty() ? "" : " ") + std::string(attributes) + ">" +
         XmlEscaped(text) + "</text>\n";
}

std::string Axes(const Frame& f, const LinePlot& plot, double width) {
  std::string svg = "<g stroke=\"#e4e4e4\" stroke-width=\"1\">\n";
  // The grid comes first, so the tick marks and the frame are drawn over it.
  for (double t : f.x.ticks) svg += Line(f.X(t), f.top, f.X(t), f.bottom);
  for (double t : f.y.ticks) svg += Line(f.left, f.Y(t), f.right, f.Y(t));
  svg += "</g>\n<g stroke=\"#333\" stroke-width=\"1\">\n";
  for (double t : f.x.ticks) svg += Line(f.X(t), f.bottom, f.X(t), f.bottom + 6);
  for (double t : f.y.ticks) svg += Line(f.left - 6, f.Y(t), f.left, f.Y(t));
  svg += "</g>\n<rect x=\"" + Number(f.left) + "\" y=\"" + Number(f.top) + "\" width=\"" +
         Number(f.right - f.left) + "\" height=\"" + Number(f.bottom - f.top) +
         "\" fill=\"none\" stroke=\"#333\" stroke-width=\"1\"/>\n";
  svg += "<g fill=\"#222\" text-anchor=\"middle\">\n";
  for (double t : f.x.ticks) svg += Text(f.X(t), f.bottom + 22, "", TickLabel(t, f.x.decimals));
  svg += "</g>\n<g fill=\"#222\" text-anchor=\"end\">\n";
  for (double t : f.y.ticks) svg += Text(f.left - 10, f.Y(t) + 4.5, "", TickLabel(t, f.y.decimals));
  svg += "</g>\n";
  // The axis label centred under the frame, moved in where it would run off
  // a narrow plot (about 8 points a character at 14 points).
  const double half_label =
      4.0 * static_cast<double>(CharacterCount(ReplacingInvalidUtf8(plot.x_label)));
  // With a width of 400, a 45-character label has a half width of 180, so a centre of 230 moves to
  // 400 - 184 = 216. The outer max wins when the label is wider than the plot, keeping its start
  // in view.
  const double middle_x =
      std::max(half_label + 4, std::min((f.left + f.right) / 2, width - half_label - 4));
  const double middle_y = (f.top + f.bottom) / 2;
  svg += Text(middle_x, f.bottom + 48, "text-anchor=\"middle\" font-size=\"14\"", plot.x_label);
  // Turned about its own anchor point, so the label stays centred on the frame's height and reads
  // upwards.
  svg += Text(22, middle_y,
              "text-anchor=\"middle\" font-size=\"14\" transform=\"rotate(-90 22 " +
                  Number(middle_y) + ")\"",
              plot.y_label);
  if (!plot.title.empty()) {
    svg += Text((f.left + f.right) / 2, 30,
                "text-anchor=\"middle\" font-size=\"16\" font-weight=\"bold\"", plot.title);
  }
  return svg;
}

// Used for both the curve and its legend line, which keeps the two alike.
std::string StrokeStyle(std::size_t i) {
  std::string style = "stroke=\"" + std::string(kColours[i % kColours.size()]) + "\"";
  const std::string_view dash = kDashes[(i / kColours.size()) % kDashes.size()];
  if (!dash.empty()) style += " stroke-dasharray=\"" + std::string(dash) + "\"";
  return style;
}

}  // namespace

// Besides NaN and the infinities, any magnitude of 1e30 or more counts as missing. Extent and
// PathData share this test, so a value left out of the drawing does not stretch the range either.
bool IsMissingValue(double value) {
  return !std::isfinite(value) || std::fabs(value) >= 1e30;
}

std::optional<PlotImage> RenderSvgPlot(const LinePlot& plot) {
  // The range starts reversed, so low is still above high if no value was present; 0 to 1 then
  // stands in.
  double x_low = std::numeric_limits<double>::infinity(), x_high = -x_low;
  double y_low = x_low, y_high = -x_low;
  for (const PlotSeries& series : plot.series) {
    Extent(series.x, x_low, x_high);
    Extent(series.y, y_low, y_high);
  }
  if (x_low > x_high) x_low = 0, x_high = 1;
  if (y_low > y_high) y_low = 0, y_high = 1;
  const double headroom = (y_high - y_low) * kHeadroom;
  // Data without negative values never gets an axis range starting below zero: 0.02 to 1.02 has a
  // headroom of 0.05 and starts at 0, while 0.1 to 0.9 starts at 0.06.
  y_low = y_low >= 0 ? std::max(0.0, y_low - headroom) : y_low - headroom;
  y_high += headroom;

  // The legend stands right of the frame, as wide as its longest name (up
  // to two fifths of the plot), or in a narrow plot below the frame, as wide
  // as the frame.
  const double width = std::max(plot.width, kMinPlotWidth);
  const bool legend_below = width < kLegendBelowUnder;
  std::size_t longest_name = 0;
  for (const PlotSeries& series : plot.series)
    longest_name = std::max(longest_name, CharacterCount(ReplacingInvalidUtf8(series.name)));
  // The 46 covers the line sample and the gaps beside a name. A longest name of 20 characters
  // gives 46 + 150 = 196. The clamp's upper bound stays above 120, because this branch has a width
  // of at least 560.
  const double legend_width =
      legend_below ? width - kLeft - 24
                   : std::clamp(46.0 + kLegendCharWidth * static_cast<double>(longest_name), 120.0,
                                std::min(380.0, width * 0.4));
  const auto line_chars =
      static_cast<std::size_t>(std::max(8.0, (legend_width - 46.0) / kLegendCharWidth));
  std::vector<std::vector<std::string>> legend;
  std::size_t legend_rows = 0;
  for (const PlotSeries& series : plot.series) {
    legend.push_back(LegendLines(series.name, line_chars));
    legend_rows += legend.back().size();
  }
  const double legend_height = kLegendRow * static_cast<double>(legend_rows);
  double height = plot.height;
  // A height of zero or less asks for one that fits: the legend's rows are added below a narrow
  // plot, or set a lower bound beside a wide one.
  if (height <= 0) {
    height = legend_below ? std::max(kMinPlotHeight, width * 0.8) + legend_height
                          : std::max(kMinHeight, kTop + legend_height + 40);
  }
  height = std::max(height, kMinPlotHeight);
  // Without a title the frame moves up into the 24 points it would have used.
  const double top = plot.title.empty() ? kTop - 24 : kTop;
  Frame frame{kLeft,
              top,
              legend_below ? width - 24 : width - legend_width - 24,
              height - kBottomMargin - (legend_below ? legend_height + 8 : 0),
              {},
              {}};
  // A given height can be too small for the frame, or for a legend standing beside it; both cases
  // return no image.
  if (frame.right - frame.left < kMinFrame || frame.bottom - frame.top < kMinFrame) return {};
  if (!legend_below && frame.top + 10 + legend_height > height) return {};
  // Fewer ticks in a smaller frame, so that their labels never meet: 8 and
  // 6 in the default plot.
  const int x_ticks = std::clamp(static_cast<int>((frame.right - frame.left) / 70), 3, 8);
  const int y_ticks = std::clamp(static_cast<int>((frame.bottom - frame.top) / 45), 3, 6);
  // A range set by the caller replaces the data's, and for y the headroom as well.
  frame.x = plot.x_range
                ? MakeAxis(plot.x_range->low, plot.x_range->high, x_ticks, false, plot.integer_x)
                : MakeAxis(x_low, x_high, x_ticks, false, plot.integer_x);
  frame.y = plot.y_range ? MakeAxis(plot.y_range->low, plot.y_range->high, y_ticks, false)
                         : MakeAxis(y_low, y_high, y_ticks, true);

  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(width) + "pt\" height=\"" +
         Number(height) + "pt\" viewBox=\"0 0 " + Number(width) + " " + Number(height) +
         "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" font-size=\"13\">\n";
  svg += "<title>" + XmlEscaped(plot.title) + "</title>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  // A given range may be narrower than the data; the clip path cuts the curves at the frame
  // instead of letting them run over the labels.
  svg += "<defs><clipPath id=\"plot-area\"><rect x=\"" + Number(frame.left) + "\" y=\"" +
         Number(frame.top) + "\" width=\"" + Number(frame.right - frame.left) + "\" height=\"" +
         Number(frame.bottom - frame.top) + "\"/></clipPath></defs>\n";
  svg += Axes(frame, plot, width);

  svg +=
      "<g fill=\"none\" stroke-width=\"1.8\" stroke-linejoin=\"round\" stroke-linecap=\"round\""
      " clip-path=\"url(#plot-area)\">\n";
  for (std::size_t i = 0; i < plot.series.size(); ++i) {
    const PlotSeries& series = plot.series[i];
    // A title inside the path names the curve; browsers show it as a tooltip.
    svg += "<path " + StrokeStyle(i) + " d=\"" + PathData(frame, series) + "\"><title>" +
           XmlEscaped(series.name) + "</title></path>\n";
  }
  svg += "</g>\n";

  const double legend_x = legend_below ? frame.left : frame.right + 18;
  svg += "<g font-size=\"13\" fill=\"#222\">\n";
  // Below the frame the first row starts legend_height + 4 above the page's lower edge, which puts
  // the last row 24 above it.
  double y = legend_below ? frame.bottom + kBottomMargin + 4 : frame.top + 10;
  for (std::size_t i = 0; i < plot.series.size(); ++i) {
    svg += "<line x1=\"" + Number(legend_x) + "\" y1=\"" + Number(y) + "\" x2=\"" +
           Number(legend_x + 26) + "\" y2=\"" + Number(y) + "\" stroke-width=\"2.5\" " +
           StrokeStyle(i) + "/>\n";
    // Blanks are part of a name: kept as they are, not collapsed.
    for (const std::string& line : legend[i]) {
      svg += Text(legend_x + 34, y + 4.5, "xml:space=\"preserve\"", line);
      y += kLegendRow;
    }
  }
  svg += "</g>\n</svg>\n";
  // The size returned is the one used, which may be larger than the plot asked for.
  return PlotImage{std::move(svg), width, height};
}

}  // namespace varnholt::tool
