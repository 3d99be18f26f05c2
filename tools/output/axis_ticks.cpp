/*
 * Chooses the range, tick positions and label precision of a plot axis; TickLabel then prints a
 * tick with the decimals MakeAxis chose.
 */
#include "output/axis_ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace varnholt::tool {

Axis MakeAxis(double low, double high, int target, bool round_ends, bool integers) {
  // A single value has no span to divide: 50 becomes 45 to 55, and 0 becomes -1 to 1.
  if (!(high > low)) {
    const double pad = low == 0.0 ? 1.0 : std::fabs(low) * 0.1;
    low -= pad;
    high += pad;
  }
  const double raw_step = (high - low) / std::max(target, 1);
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw_step)));
  double step = 10.0 * magnitude;
  // For 0 to 7 with target 5 the raw step is 1.4, so 2 is taken; rounded ends give 0 to 8.
  for (double multiple : {1.0, 2.0, 2.5, 5.0}) {
    if (multiple * magnitude >= raw_step) {
      step = multiple * magnitude;
      break;
    }
  }
  if (integers) step = std::max(1.0, std::ceil(step));
  Axis axis;
  // The tolerance keeps rounding errors from dropping the last tick.
  const double slack = step * 1e-9;
  axis.low = round_ends ? std::floor(low / step + 1e-9) * step : low;
  axis.high = round_ends ? std::ceil(high / step - 1e-9) * step : high;
  const double first = std::ceil(axis.low / step - 1e-9);
  for (double k = first; k * step <= axis.high + slack; k += 1.0) axis.ticks.push_back(k * step);

  // 2.5 x 10^n needs one digit more than its power of ten.
  const double exponent = std::floor(std::log10(step) + 1e-9);
  // A step of 0.25 has exponent -1 and gets 2 decimals.
  const bool quarter = std::fabs(step / std::pow(10.0, exponent) - 2.5) < 1e-9;
  axis.decimals = static_cast<int>(std::max(0.0, -exponent + (quarter ? 1.0 : 0.0)));
  return axis;
}

std::string TickLabel(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string label = text;
  // With one decimal, -0.04 prints as "-0.0" and loses its sign here.
  if (label.find_first_not_of("-0.") == std::string::npos && label.front() == '-')
    label.erase(0, 1);
  return label;
}

}  // namespace varnholt::tool
