// Spectral Evolution (PSR) .sed files: "Key: value" lines up to "Data:",
// a heading line naming each column ("Wvl", "Norm. DN (Ref.)",
// "Norm. DN (Target)", "Reflect. %"), then tab-separated rows, wavelengths
// in nanometers. A measurement of radiance or energy alone has no
// reflectance column.

#include <string>

#include "import/spectrum_file.h"
#include "import/text_scan.h"
#include "platform/ascii_case.h"

namespace varnholt {
namespace {

// Every failure of the parser is a malformed spectrum with the cursor's line, so
// ImportFailure::Text can point into the file.
bool Fail(ImportFailure& failure, const std::string& path, std::size_t line, std::string problem) {
  failure.status = Status::Fail(Reason::kMalformedSpectrum);
  failure.path = path;
  failure.line = line;
  failure.problem = std::move(problem);
  return false;
}

// The heading's columns, split at tabs and trimmed.
std::vector<std::string> Headings(std::string_view line) {
  std::vector<std::string> headings;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    // Without a further tab the length is npos, which makes substr take the rest of the line.
    // Empty headings between tabs are kept, so that an index here is also the index of a field in
    // a row. Those at the end are dropped below: "Wvl", tab, "Reflect. %", tab gives three pieces
    // and leaves two.
    headings.emplace_back(
        Trimmed(line.substr(start, tab == std::string_view::npos ? tab : tab - start)));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  while (!headings.empty() && headings.back().empty()) headings.pop_back();
  return headings;
}

// Two items come out as 'Wvl', 'Reflect. %', each in quotes because a heading may itself hold
// blanks.
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "'" : ", '") + item + "'";
  return text;
}

}  // namespace

// One cursor runs through the file in three stages: keys up to "Data:", the heading line, then the
// rows. Each stage starts where the one before stopped, so their order is fixed. On failure
// `spectrum` holds whatever was read so far.
bool ParsePsrSpectrum(std::string_view text, const std::string& path,
                      const SpectrumReadOptions& options, SpectrumFile& spectrum,
                      ImportFailure& failure) {
  spectrum = {};
  spectrum.format = SpectrumFormat::kPsr;
  spectrum.name = NameFromPath(path);
  spectrum.units = WavelengthUnit::kNanometers;

  LineCursor lines(text);
  bool data = false;
  while (const std::optional<std::string_view> line = lines.Next()) {
    const std::string_view trimmed = Trimmed(*line);
    if (trimmed.empty()) continue;
    // Tested before the colon search, which would otherwise take "Data:" for a key with an empty
    // value.
    if (trimmed == "Data:") {
      data = true;
      break;
    }
    // Only the first colon divides the line, so "Time: 10:30" gives the key "Time" and the value
    // "10:30". A line with an empty key is refused.
    const std::size_t colon = trimmed.find(':');
    if (colon == std::string_view::npos || colon == 0) {
      return Fail(failure, path, lines.line(),
                  "expected a 'Key: value' line or 'Data:', saw " + Shown(trimmed));
    }
    spectrum.metadata.emplace_back(std::string(Trimmed(trimmed.substr(0, colon))),
                                   std::string(Trimmed(trimmed.substr(colon + 1))));
  }
  if (!data) return Fail(failure, path, lines.line(), "no 'Data:' line (truncated?)");
  const std::optional<std::string_view> heading_line = lines.Next();
  const std::vector<std::string> headings =
      heading_line ? Headings(*heading_line) : std::vector<std::string>();
  // Two headings are the least that can work: the wavelengths and one column of values.
  if (headings.size() < 2) {
    return Fail(failure, path, lines.line(), "expected a line of column headings after 'Data:'");
  }

  // An index past the end stands for "not found". The search starts at 1 because column 0 holds
  // the wavelengths and cannot be chosen as values.
  std::size_t column = headings.size();
  for (std::size_t i = 1; i < headings.size(); ++i) {
    // By default the start of the heading is enough, so "Reflect. %" is found; a column asked for
    // must match the whole heading, letter case aside. The first match wins.
    if (options.column.empty() ? StartsWithIgnoringAsciiCase(headings[i], "Reflect")
                               : SameIgnoringAsciiCase(headings[i], options.column)) {
      column = i;
      break;
    }
  }
  if (column == headings.size()) {
    const std::vector<std::string> values(headings.begin() + 1, headings.end());
    return Fail(failure, path, lines.line(),
                options.column.empty()
                    ? "no reflectance column; the columns are " + Listed(values) +
                          " (choose one with --column)"
                    : "no column " + Shown(options.column) + "; the columns are " + Listed(values));
  }
  spectrum.quantity = headings[column];
  // The heading is the only sign of the scale; ApplyPercent acts on this flag below.
  spectrum.percent = headings[column].find('%') != std::string::npos;

  std::vector<std::string_view> fields;
  while (const std::optional<std::string_view> line = lines.Next()) {
    SplitFields(*line, fields);
    if (fields.empty()) continue;
    // A row with a field too few or too many would shift the chosen column, so it is refused
    // rather than read in part.
    if (fields.size() != headings.size()) {
      return Fail(
          failure, path, lines.line(),
          "expected " + std::to_string(headings.size()) + " columns, saw " + Shown(Trimmed(*line)));
    }
    const std::optional<double> wavelength = ParseNumber(fields[0]);
    const std::optional<double> value = ParseNumber(fields[column]);
    if (!wavelength || !value) {
      return Fail(failure, path, lines.line(),
                  "not a number: " + Shown(wavelength ? fields[column] : fields[0]));
    }
    spectrum.wavelengths.push_back(*wavelength);
    spectrum.values.push_back(*value);
  }
  if (spectrum.values.empty())
    return Fail(failure, path, lines.line(), "no rows after the headings");
  // A file that states its number of channels must hold as many rows, which catches one cut off
  // between rows. Without the key nothing is checked. The test has to come before ResolveOverlap,
  // which can remove samples.
  for (const auto& [key, value] : spectrum.metadata) {
    if (key != "Channels") continue;
    const std::optional<double> channels = ParseNumber(value);
    if (!channels || *channels != static_cast<double>(spectrum.values.size())) {
      return Fail(failure, path, lines.line(),
                  "'Channels: " + value + "' but the file holds " +
                      std::to_string(spectrum.values.size()) + " rows");
    }
  }
  ApplyPercent(spectrum, options.keep_percent);
  ResolveOverlap(spectrum, options.overlap);
  return true;
}

}  // namespace varnholt
