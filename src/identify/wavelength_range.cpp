/*
 * Reads a wavelength interval from text and marks the bands inside it. ParseWavelengthRange keeps
 * the bounds in the unit they were written in, or notes that there was none; BandsInRange settles
 * that open unit with its default and converts the bounds to the unit of the band axis. Both
 * report failure through a message, and the parsed range is handed over only on success.
 */
#include "identify/wavelength_range.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "header/header_text.h"

namespace varnholt {
namespace {

// A number followed by an optional unit; false for anything else.
bool ParseBound(std::string_view text, double& value, WavelengthUnit& unit) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::size_t used = 0;
  value = ParseRealPrefix(text, &used);
  // Refuses text with no leading number, and also infinities and NaN, which would make the
  // comparisons of the bounds meaningless.
  if (used == 0 || !std::isfinite(value)) return false;
  std::string_view rest = text.substr(used);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  unit = rest.empty() ? WavelengthUnit::kNone : ParseWavelengthUnit(rest);
  // An unknown unit must not pass as no unit, so kNone is accepted only when nothing followed the
  // number. For "2400nm" four characters are used and "nm" is left to name the unit.
  return rest.empty() || unit == WavelengthUnit::kNanometers ||
         unit == WavelengthUnit::kMicrometers;
}

}  // namespace

bool ParseWavelengthRange(std::string_view text, WavelengthRange& range, std::string& problem) {
  // Splits at the first colon, so a second one would end up in the text of the high bound.
  const std::size_t colon = text.find(':');
  WavelengthUnit low_unit = WavelengthUnit::kNone;
  WavelengthUnit high_unit = WavelengthUnit::kNone;
  WavelengthRange parsed;
  if (colon == std::string_view::npos || !ParseBound(text.substr(0, colon), parsed.low, low_unit) ||
      !ParseBound(text.substr(colon + 1), parsed.high, high_unit)) {
    problem = "the range '" + std::string(text) +
              "' is not LOW:HIGH (numbers, a unit such as nm or um after them if any)";
    return false;
  }
  // Two units are accepted only if they agree: "2.0um:2.4um" passes, "2000nm:2.4um" does not,
  // although it could be converted.
  if (low_unit != WavelengthUnit::kNone && high_unit != WavelengthUnit::kNone &&
      low_unit != high_unit) {
    problem = "the range '" + std::string(text) + "' gives two units";
    return false;
  }
  // One unit covers both bounds, whichever carries it: in "2.0:2.4um" the low bound is in
  // micrometres too.
  parsed.unit = high_unit != WavelengthUnit::kNone ? high_unit : low_unit;
  // Meaningful only now that both bounds are known to share a unit. Equal bounds pass and select a
  // single wavelength.
  if (parsed.low > parsed.high) {
    problem = "the range '" + std::string(text) + "' starts above its end";
    return false;
  }
  range = parsed;
  return true;
}

bool BandsInRange(const WavelengthRange& range, WavelengthUnit default_unit,
                  const std::vector<double>& wavelengths, WavelengthUnit axis,
                  std::vector<bool>& inside, std::string& problem) {
  const WavelengthUnit unit = range.unit != WavelengthUnit::kNone ? range.unit : default_unit;
  const bool convertible = [&](WavelengthUnit u) {
    return u == WavelengthUnit::kNanometers || u == WavelengthUnit::kMicrometers;
  }(unit);
  const bool axis_convertible =
      axis == WavelengthUnit::kNanometers || axis == WavelengthUnit::kMicrometers;
  double factor = 1;
  // Equal units need no conversion, so a range and an axis that both lack units are compared as
  // plain numbers.
  if (unit != axis) {
    if (!convertible || !axis_convertible) {
      problem = std::string("the range is in ") +
                (unit == WavelengthUnit::kNone ? "no units" : UnitName(unit)) +
                " and the bands in " + (axis == WavelengthUnit::kNone ? "none" : UnitName(axis)) +
                ": there is no way to convert";
      return false;
    }
    // Converts the bounds rather than the wavelengths: 2.0:2.4 um on an axis in nanometres has a
    // factor of 1000 and becomes 2000:2400.
    factor = NanometersPer(unit) / NanometersPer(axis);
  }
  const double low = range.low * factor;
  const double high = range.high * factor;
  inside.assign(wavelengths.size(), false);
  std::size_t count = 0;
  for (std::size_t i = 0; i < wavelengths.size(); ++i) {
    // Both ends belong to the range. A NaN wavelength fails both comparisons and stays outside.
    inside[i] = wavelengths[i] >= low && wavelengths[i] <= high;
    count += inside[i] ? 1 : 0;
  }
  // Also reached when there are no wavelengths at all. `inside` has been overwritten by then, with
  // false for each band.
  if (count == 0) {
    char text[64];
    // Shows the bounds as given, before conversion, so that the user recognises them. A finite
    // number takes at most 13 characters in %g, so the buffer has room.
    std::snprintf(text, sizeof text, "%g:%g", range.low, range.high);
    problem = std::string("no band lies in the range ") + text +
              (range.unit == WavelengthUnit::kNone ? "" : " ") + UnitName(range.unit);
    return false;
  }
  return true;
}

}  // namespace varnholt
