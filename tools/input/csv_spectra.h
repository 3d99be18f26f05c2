#ifndef VARNHOLT_TOOLS_CSV_SPECTRA_H
#define VARNHOLT_TOOLS_CSV_SPECTRA_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt::tool {

// One spectrum of a CSV table: its name, and a wavelength for each value.
struct CsvSpectrum {
  std::string name;
  std::vector<double> wavelengths;
  std::vector<double> values;  // a missing value (an empty field) is NaN
  // The units the wavelength heading names, as ENVI writes them
  // ("Nanometers" for "wavelength (nm)"); empty when it names none.
  std::string units;
  // The line of the first row whose wavelength is below the one before it;
  // 0 when they increase throughout.
  std::size_t unordered_line = 0;
};

// The ENVI name of wavelength units as people write them ("nm", "µm",
// "Micrometers", "microns"; letter case ignored), or nothing for units ENVI
// does not know.
std::optional<std::string> EnviUnits(std::string_view text);

// Reads the spectra of a CSV table in the form 'varnholt export' writes:
// - wide: the heading "wavelength,<name 1>,<name 2>,..." and one row per
//   sample, its wavelength and then one value per spectrum;
// - long: the heading "name,wavelength,value" and one row per sample,
//   spectrum after spectrum (a name that comes back after another one starts
//   a new spectrum of that name).
// The headings are taken in any letter case, and the wavelength heading may
// name its units: "Wavelength", "wavelength (nm)", "Wavelength_um",
// "wavelength [µm]". Fields are separated by the comma, the semicolon or the
// tab, whichever the heading line holds most of outside quotes (comma when
// none), unless `delimiter` names one. Fields holding the delimiter, a
// double quote or a line break are quoted RFC 4180 style; lines end in LF,
// CRLF or CR; a UTF-8 byte-order mark is skipped. A wide column with neither
// a name nor a value (a trailing delimiter) is no spectrum, and rows may
// leave its field out.
// Throws Failure with "FILE:LINE: ..." for a table it cannot take: a row of
// another length than the heading, a field that is not a number, a missing
// or repeated wavelength, units it does not know, an unclosed quote, no
// spectra at all. Wavelengths out of order are kept (see unordered_line).
// Only a regular file is read.
std::vector<CsvSpectrum> ReadCsvSpectra(const std::string& path,
                                        std::optional<char> delimiter = std::nullopt);
// The same for the text of a table, `path` naming it in messages.
std::vector<CsvSpectrum> ParseCsvSpectra(std::string_view text, const std::string& path,
                                         std::optional<char> delimiter = std::nullopt);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_CSV_SPECTRA_H
