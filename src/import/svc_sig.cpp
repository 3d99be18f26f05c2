// Spectra Vista (SVC) .sig files: a comment line, "key= value" lines up to
// "data=", then rows of wavelength (nm), reference, target and reflectance
// (percent). White-reference and overlap-matched files have the same form;
// a raw file runs through its detectors one after another, so wavelengths
// fall back where one detector's range overlaps the last.

#include <algorithm>
#include <array>
#include <string>

#include "import/spectrum_file.h"
#include "import/text_scan.h"
#include "platform/ascii_case.h"

namespace varnholt {
namespace {

// Names in the order of a row's fields, so one index serves both this array and the row. Index 0
// is the wavelength, which can't be chosen as the value column.
constexpr std::array<const char*, 4> kColumns = {"wavelength", "reference", "target",
                                                 "reflectance"};

bool Fail(ImportFailure& failure, const std::string& path, std::size_t line, std::string problem) {
  failure.status = Status::Fail(Reason::kMalformedSpectrum);
  failure.path = path;
  failure.line = line;
  failure.problem = std::move(problem);
  return false;
}

}  // namespace

bool ParseSvcSpectrum(std::string_view text, const std::string& path,
                      const SpectrumReadOptions& options, SpectrumFile& spectrum,
                      ImportFailure& failure) {
  // Cleared first, so nothing of an earlier file stays. A later failure leaves the metadata and
  // rows read so far in it.
  spectrum = {};
  spectrum.format = SpectrumFormat::kSvc;
  spectrum.name = NameFromPath(path);
  spectrum.units = WavelengthUnit::kNanometers;

  std::size_t column = 3;
  if (!options.column.empty()) {
    // The array's size is no valid index, so it marks that no name has matched.
    column = kColumns.size();
    for (std::size_t i = 1; i < kColumns.size(); ++i) {
      // Equal length plus a prefix match in any case makes a whole-name match: "Target" picks 2,
      // "targ" picks nothing.
      if (options.column.size() == std::string_view(kColumns[i]).size() &&
          StartsWithIgnoringAsciiCase(options.column, kColumns[i])) {
        column = i;
      }
    }
    if (column == kColumns.size()) {
      return Fail(failure, path, 0,
                  "no column " + Shown(options.column) +
                      "; an SVC file has the columns reference, target and reflectance");
    }
  }
  spectrum.quantity = kColumns[column];
  spectrum.percent = column == 3;

  // One cursor serves both loops, so the rows go on where the header stopped and line numbers
  // count from the top of the file.
  LineCursor lines(text);
  bool data = false;
  while (const std::optional<std::string_view> line = lines.Next()) {
    const std::string_view trimmed = Trimmed(*line);
    if (trimmed.empty() || trimmed.rfind("/*", 0) == 0) continue;
    // The first '=' splits the line, so a value may hold more of them: "a= b=c" gives the key "a"
    // and the value "b=c".
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos || equals == 0) {
      return Fail(failure, path, lines.line(),
                  "expected a 'key= value' line or 'data=', saw " + Shown(trimmed));
    }
    const std::string_view key = Trimmed(trimmed.substr(0, equals));
    if (key == "data") {
      data = true;
      break;
    }
    spectrum.metadata.emplace_back(std::string(key),
                                   std::string(Trimmed(trimmed.substr(equals + 1))));
  }
  if (!data) return Fail(failure, path, lines.line(), "no 'data=' line (truncated?)");

  std::vector<std::string_view> fields;
  std::size_t width = 0;  // every row has the first one's columns
  while (const std::optional<std::string_view> line = lines.Next()) {
    SplitFields(*line, fields);
    if (fields.empty()) continue;
    if (width == 0) {
      width = fields.size();
      // With the default column 3, a first row of 3 fields (3 <= 3) stops here with a hint to
      // choose another column. The same row passes when target, column 2, was chosen.
      if (width <= column && width >= 2 && column == 3) {
        return Fail(failure, path, lines.line(),
                    "no reflectance column: the rows hold " + std::to_string(width) +
                        " columns (wavelength, reference" + (width > 2 ? ", target" : "") +
                        "); choose one with --column");
      }
    }
    // Keeps fields[column] inside the row, and holds later rows to the width of the first.
    if (fields.size() <= column || fields.size() != width) {
      return Fail(failure, path, lines.line(),
                  "expected " + std::to_string(std::max(width, column + 1)) +
                      " columns (wavelength, reference, target, reflectance), saw " +
                      Shown(Trimmed(*line)));
    }
    // Only the wavelength and the chosen column are parsed; odd text in another column doesn't
    // stop the import.
    const std::optional<double> wavelength = ParseNumber(fields[0]);
    const std::optional<double> value = ParseNumber(fields[column]);
    if (!wavelength || !value) {
      return Fail(failure, path, lines.line(),
                  "not a number: " + Shown(wavelength ? fields[column] : fields[0]));
    }
    spectrum.wavelengths.push_back(*wavelength);
    spectrum.values.push_back(*value);
  }
  if (spectrum.values.empty()) return Fail(failure, path, lines.line(), "no rows after 'data='");
  ApplyPercent(spectrum, options.keep_percent);
  ResolveOverlap(spectrum, options.overlap);
  return true;
}

}  // namespace varnholt
