#ifndef VARNHOLT_SRC_RESAMPLE_WAVELENGTH_UNITS_H
#define VARNHOLT_SRC_RESAMPLE_WAVELENGTH_UNITS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt {

enum class WavelengthUnit : std::uint8_t {
  kNone,         // no units given ("", "Unknown")
  kNanometers,   // "nm", "Nanometers", "nanometres", ...
  kMicrometers,  // "um", "µm", "Micrometers", "microns", ...
  kWavenumber,   // "cm-1", "Wavenumber": an axis of another kind, never converted
  kOther,        // anything else ("Index", "GHz")
};

// The unit a header's "wavelength units" (or a CSV column suffix) names, in
// any letter case, singular or plural, British or American spelling.
WavelengthUnit ParseWavelengthUnit(std::string_view text);

// Nanometres per unit: 1000 for micrometers, else 1 (an axis without units
// is read as it is, both sides alike).
double NanometersPer(WavelengthUnit unit);

// The "wavelength units" text a header written in `unit` declares.
const char* UnitName(WavelengthUnit unit);

// The units of two wavelength axes made comparable. A side without units
// takes the other side's unit when its values lie in the same range (their
// spans overlap); two sides without units are taken as one unit when they
// overlap. Wavenumbers and other units are refused. On success `source` and
// `target` hold the units to read each side in; false with `problem` set
// otherwise.
bool MatchUnits(WavelengthUnit& source, const std::vector<double>& source_values,
                WavelengthUnit& target, const std::vector<double>& target_values,
                std::string& problem);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_RESAMPLE_WAVELENGTH_UNITS_H
