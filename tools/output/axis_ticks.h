#ifndef VARNHOLT_TOOLS_AXIS_TICKS_H
#define VARNHOLT_TOOLS_AXIS_TICKS_H

#include <string>
#include <vector>

namespace varnholt::tool {

// A plot axis: its range, and ticks at round values inside it.
struct Axis {
  double low = 0.0;
  double high = 1.0;
  std::vector<double> ticks;
  int decimals = 0;  // enough to tell the ticks apart, no more
};

// About `target` ticks spaced 1, 2, 2.5 or 5 times a power of ten over the
// data range [low, high]. With `round_ends` the range grows to the ticks
// just outside it, so the data never touches the frame. A range of one value
// is widened around it. With `integers` the ticks fall on whole numbers only
// (an axis of sample numbers).
Axis MakeAxis(double low, double high, int target, bool round_ends, bool integers = false);

// A tick value with the axis's decimals ("0.25", "1500"); never "-0".
std::string TickLabel(double value, int decimals);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_AXIS_TICKS_H
