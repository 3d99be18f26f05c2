#ifndef VARNHOLT_TOOLS_SPECTRUM_OUTPUT_H
#define VARNHOLT_TOOLS_SPECTRUM_OUTPUT_H

#include <ostream>
#include <string>
#include <string_view>

#include "spectral_library.h"

namespace varnholt::tool {

// How the positions of a spectrum are named on output.
struct AxisText {
  std::string heading;  // "wavelength (Nanometers)" or "sample number"
  std::string units;    // "Nanometers"; empty for none
  bool sample_numbers = false;
};

// A value as the table shows it: the shortest text of its data type ("0.1"
// for a 32-bit float); nothing for a missing value.
std::string ValueText(const Spectrum& spectrum, std::size_t i);
// A value as every CSV of the command writes it: the shortest text that reads
// back as the same value of its data type (0.03 for the 32-bit float nearest
// 0.03, every digit a double needs once scaled); nothing for a missing value.
std::string CsvValueText(const Spectrum& spectrum, std::size_t i);
// Says on stderr how many of `values` a CSV left empty as missing, if any.
void NoteLeftOut(std::size_t missing, std::size_t values);
// A CSV field: quoted, with its quotes doubled, when it holds a comma, a
// quote or a line break.
std::string CsvField(std::string_view text);

// The pairs under their headings, right-aligned, then the minimum and
// maximum of the values present and how many are missing.
void PrintSpectrumTable(std::ostream& out, const AxisText& axis, const std::string& value_heading,
                        const Spectrum& spectrum);

// "wavelength,value" then one row per value; a missing value is an empty
// field.
void PrintSpectrumCsv(std::ostream& out, const Spectrum& spectrum);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_SPECTRUM_OUTPUT_H
