#ifndef VARNHOLT_TOOLS_CSV_SPECTRA_H
#define VARNHOLT_TOOLS_CSV_SPECTRA_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt::tool {

// One spectrum of a CSV table: its name, and a wavelength for each value.
struct CsvSpectrum {
  std::string name;
  std::vector<double> wavelengths;
  std::vector<double> values;  // a missing value (an empty field) is NaN
};

// Reads the spectra of a CSV table in the form 'varnholt export' writes:
// - wide: the heading "wavelength,<name 1>,<name 2>,..." and one row per
//   sample, its wavelength and then one value per spectrum;
// - long: the heading "name,wavelength,value" and one row per sample,
//   spectrum after spectrum (a name that comes back after another one starts
//   a new spectrum of that name).
// Fields holding a comma, a double quote or a line break are quoted RFC 4180
// style; lines end in LF, CRLF or CR; a UTF-8 byte-order mark is skipped. A
// wide column with neither a name nor a value (a trailing comma) is no
// spectrum, and rows may leave its field out.
// Throws Failure with "FILE:LINE: ..." for a table it cannot take: a row of
// another length than the heading, a field that is not a number, a missing
// wavelength, an unclosed quote, no spectra at all.
// Only a regular file is read.
std::vector<CsvSpectrum> ReadCsvSpectra(const std::string& path);
// The same for the text of a table, `path` naming it in messages.
std::vector<CsvSpectrum> ParseCsvSpectra(std::string_view text, const std::string& path);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_CSV_SPECTRA_H
