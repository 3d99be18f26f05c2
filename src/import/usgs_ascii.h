#ifndef VARNHOLT_SRC_IMPORT_USGS_ASCII_H
#define VARNHOLT_SRC_IMPORT_USGS_ASCII_H

// The USGS splib07 ASCII files: a title line
// ("splib07a Record=18377: Brick GDS355 Paving Dk Gry ASDFRa AREF"), then one
// value per line. The spectrometers' wavelengths and bandpasses are files of
// the same form ("s07_ASD Record=19: Wavelengths ASD 0.35-2.5 microns 2151
// ch", "splib07a Record=41: Bandpass (FWHM) ASDNG High-Res NextGen"), all in
// micrometers, and so are the error bars of a record ("... error bars to
// preceding", in files named errorbars_for_...).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/spectrum_file.h"

namespace varnholt {

// The value the USGS libraries store for a deleted point.
inline constexpr double kUsgsDeletedPoint = -1.23e34;

enum class UsgsKind : std::uint8_t { kSpectrum, kWavelengths, kBandpass, kErrorBars };

struct UsgsRecord {
  UsgsKind kind = UsgsKind::kSpectrum;
  std::string title;    // the whole first line, trimmed
  std::string library;  // "splib07a", "s07_ASD"
  std::string record;   // the record number
  std::string name;     // the text after "Record=N: "
  // The spectrometer, without the letters of its variant: "ASDFR" for a
  // spectrum measured "ASDFRa", "ASD" for the ASD wavelength file. A
  // spectrum of a convolved library (s07_ASD, s07_AV14, ...) takes the code
  // the library is convolved to.
  std::string code;
  std::vector<double> values;  // the deleted point as it is written
};

// Whether the first line is a USGS title ("... Record=N: ...").
bool IsUsgsTitle(std::string_view line);

// Reads a USGS file; `path` names it in failures and gives the code of
// error bars (whose title names no spectrometer).
bool ParseUsgsRecord(std::string_view text, const std::string& path, UsgsRecord& record,
                     ImportFailure& failure);

// The spectrum of a record (a spectrum or error bars): its values, the
// deleted points NaN, and the title's parts as metadata; no wavelengths yet.
void UsgsSpectrum(UsgsRecord&& record, const std::string& path, SpectrumFile& spectrum);

// Whether `axis_code` (of a wavelength or bandpass file) serves a spectrum
// of `spectrum_code`: the ASD wavelengths serve ASDFR, ASDHR and ASDNG;
// the ASDNG bandpass serves ASDNG only.
bool CodeServes(const std::string& axis_code, const std::string& spectrum_code);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_IMPORT_USGS_ASCII_H
