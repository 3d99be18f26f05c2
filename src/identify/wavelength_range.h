#ifndef VARNHOLT_SRC_IDENTIFY_WAVELENGTH_RANGE_H
#define VARNHOLT_SRC_IDENTIFY_WAVELENGTH_RANGE_H

#include <string>
#include <string_view>
#include <vector>

#include "resample/wavelength_units.h"

namespace varnholt {

// A closed wavelength interval that restricts a comparison to the bands
// inside it. Without a unit it is in the units of the library compared.
struct WavelengthRange {
  double low = 0;
  double high = 0;
  WavelengthUnit unit = WavelengthUnit::kNone;
};

// "A:B", each a number, with a unit after B (or after both): "2.0:2.4",
// "2000:2400nm", "2.0um:2.4um". False with `problem` for anything else, for
// A above B, and for a unit other than nanometres or micrometres.
bool ParseWavelengthRange(std::string_view text, WavelengthRange& range, std::string& problem);

// Which of `wavelengths` (in `axis` units) lie in `range`, whose unitless
// bounds are in `default_unit`. False with `problem` when the units cannot
// be converted (a range in nanometres on an axis without units) or no band
// lies inside.
bool BandsInRange(const WavelengthRange& range, WavelengthUnit default_unit,
                  const std::vector<double>& wavelengths, WavelengthUnit axis,
                  std::vector<bool>& inside, std::string& problem);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_IDENTIFY_WAVELENGTH_RANGE_H
