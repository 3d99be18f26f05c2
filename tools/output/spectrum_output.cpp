/*
 * Writes a spectrum as an aligned table or as CSV, taking positions and values by index from
 * parallel arrays. Numbers get their text from the number formatter, values according to the
 * spectrum's own data type. A missing value has empty text, which the CSV keeps as an empty field
 * and the table replaces with a dash.
 */
#include "output/spectrum_output.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <utility>
#include <vector>

#include "output/number_text.h"

namespace varnholt::tool {
namespace {

// The text starts with its own blank, ready to follow a value: " at 550 Nanometers", or " at
// sample 12".
std::string WhereText(const AxisText& axis, const Spectrum& spectrum, std::size_t i) {
  const std::string at = FormatNumber(spectrum.wavelengths[i]);
  if (axis.sample_numbers) return " at sample " + at;
  return " at " + at + (axis.units.empty() ? "" : " " + axis.units);
}

}  // namespace

std::string ValueText(const Spectrum& spectrum, std::size_t i) {
  if (spectrum.missing[i]) return {};
  return FormatSample(spectrum.values[i], spectrum.value_type);
}

std::string CsvValueText(const Spectrum& spectrum, std::size_t i) {
  if (spectrum.missing[i]) return {};
  return FormatSample(spectrum.values[i], spectrum.value_type);
}

// Goes to standard error, so the note does not mix with a CSV on standard output.
void NoteLeftOut(std::size_t missing, std::size_t values) {
  if (missing == 0) return;
  std::cerr << "varnholt: note: " << missing << " of the " << values
            << " values left out as empty fields (data ignore value, bad bands or NaN); --raw "
               "writes them as stored\n";
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    // Each quote gets a second one before it: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

void PrintSpectrumTable(std::ostream& out, const AxisText& axis, const std::string& value_heading,
                        const Spectrum& spectrum) {
  std::size_t x_width = axis.heading.size();
  std::size_t y_width = value_heading.size();
  // The rows are collected before printing because the column widths are known only after the last
  // one.
  std::vector<std::pair<std::string, std::string>> rows;
  std::optional<std::size_t> low, high;
  for (std::size_t i = 0; i < spectrum.values.size(); ++i) {
    rows.emplace_back(FormatNumber(spectrum.wavelengths[i]),
                      spectrum.missing[i] ? "-" : ValueText(spectrum, i));
    x_width = std::max(x_width, rows.back().first.size());
    y_width = std::max(y_width, rows.back().second.size());
    // Missing values must be skipped before the comparisons: a NaN taken as the first low or high
    // would never be replaced, as comparing with it is false. Of equal values the first one is
    // kept. If all are missing, both stay unset and no minimum or maximum is printed.
    if (spectrum.missing[i]) continue;
    if (!low || spectrum.values[i] < spectrum.values[*low]) low = i;
    if (!high || spectrum.values[i] > spectrum.values[*high]) high = i;
  }
  // The widths cover the headings and every row, so these subtractions cannot go below zero.
  const auto line = [&](const std::string& x, const std::string& y) {
    out << std::string(x_width - x.size(), ' ') << x << "  " << std::string(y_width - y.size(), ' ')
        << y << "\n";
  };
  line(axis.heading, value_heading);
  for (const auto& [x, y] : rows) line(x, y);
  if (low) {
    out << "minimum " << ValueText(spectrum, *low) << WhereText(axis, spectrum, *low) << "\n";
    out << "maximum " << ValueText(spectrum, *high) << WhereText(axis, spectrum, *high) << "\n";
  }
  const std::size_t missing = spectrum.MissingCount();
  if (missing > 0) {
    out << missing << " of the " << spectrum.values.size()
        << " values are missing (data ignore value, bad bands or NaN) and shown as -\n";
  }
}

void PrintSpectrumCsv(std::ostream& out, const Spectrum& spectrum) {
  out << "wavelength,value\n";
  for (std::size_t i = 0; i < spectrum.values.size(); ++i) {
    out << FormatNumber(spectrum.wavelengths[i]) << "," << CsvValueText(spectrum, i) << "\n";
  }
}

}  // namespace varnholt::tool
