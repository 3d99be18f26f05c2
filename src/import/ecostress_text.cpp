// The ECOSTRESS (formerly ASTER) spectral library's text files: a block of
// "Key: value" lines (a line without a key continues the value before it,
// and blank lines may stand inside the block), then "x y" pairs, one per
// line, separated by tabs or blanks. "X Units" says wavelength in
// micrometers (or nanometers) or wavenumber in cm-1, "Y Units" percent or
// fraction; X may run downwards.

#include <cmath>
#include <string>

#include "import/spectrum_file.h"
#include "import/text_scan.h"
#include "platform/ascii_case.h"

namespace varnholt {
namespace {

bool Fail(ImportFailure& failure, const std::string& path, std::size_t line, std::string problem) {
  failure.status = Status::Fail(Reason::kMalformedSpectrum);
  failure.path = path;
  failure.line = line;
  failure.problem = std::move(problem);
  return false;
}

// A key is short words before the first colon: letters, digits, blanks and
// ".()/-#"; a sentence that happens to hold a colon is a continuation.
bool SplitKeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
  if (line.empty() || line.front() == ' ' || line.front() == '\t') return false;
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 40) return false;
  for (char c : line.substr(0, colon)) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == ' ' || c == '.' || c == '(' || c == ')' ||
                         c == '/' || c == '-' || c == '#' || c == '_';
    if (!allowed) return false;
  }
  key = Trimmed(line.substr(0, colon));
  value = Trimmed(line.substr(colon + 1));
  return !key.empty();
}

// A line of two or more numbers begins the data.
bool IsPairLine(const std::vector<std::string_view>& fields) {
  return fields.size() >= 2 && ParseNumber(fields[0]) && ParseNumber(fields[1]);
}

const std::string* Find(const Metadata& metadata, std::string_view key) {
  for (const auto& [k, v] : metadata) {
    if (k.size() == key.size() && StartsWithIgnoringAsciiCase(k, key)) return &v;
  }
  return nullptr;
}

}  // namespace

bool ParseEcostressSpectrum(std::string_view text, const std::string& path,
                            const SpectrumReadOptions& options, SpectrumFile& spectrum,
                            ImportFailure& failure) {
  spectrum = {};
  spectrum.format = SpectrumFormat::kEcostress;
  LineCursor lines(text);
  std::vector<std::string_view> fields;
  std::optional<std::string_view> line;
  std::size_t first_pair_line = 0;
  while ((line = lines.Next())) {
    SplitFields(*line, fields);
    if (IsPairLine(fields)) {
      first_pair_line = lines.line();
      break;
    }
    std::string_view key, value;
    if (SplitKeyLine(*line, key, value)) {
      spectrum.metadata.emplace_back(std::string(key), std::string(value));
    } else if (!IsBlank(*line)) {
      if (spectrum.metadata.empty()) {
        return Fail(failure, path, lines.line(),
                    "expected a 'Key: value' line, saw " + Shown(Trimmed(*line)));
      }
      std::string& continued = spectrum.metadata.back().second;
      continued += (continued.empty() ? "" : " ") + std::string(Trimmed(*line));
    }
  }
  if (first_pair_line == 0) {
    return Fail(failure, path, lines.line(), "no 'x y' pairs after the metadata (truncated?)");
  }
  for (; line; line = lines.Next()) {
    SplitFields(*line, fields);
    if (fields.empty()) continue;
    if (fields.size() != 2) {
      return Fail(failure, path, lines.line(),
                  "expected an 'x y' pair, saw " + Shown(Trimmed(*line)));
    }
    const std::optional<double> x = ParseNumber(fields[0]);
    const std::optional<double> y = ParseNumber(fields[1]);
    if (!x || !y) {
      return Fail(failure, path, lines.line(), "not a number: " + Shown(x ? fields[1] : fields[0]));
    }
    spectrum.wavelengths.push_back(*x);
    spectrum.values.push_back(*y);
  }

  if (const std::string* count = Find(spectrum.metadata, "Number of X Values")) {
    const std::optional<double> expected = ParseNumber(*count);
    if (!expected || *expected != static_cast<double>(spectrum.values.size())) {
      return Fail(failure, path, lines.line(),
                  "'Number of X Values: " + *count + "' but the file holds " +
                      std::to_string(spectrum.values.size()) + " pairs");
    }
  }
  const std::string* name = Find(spectrum.metadata, "Name");
  spectrum.name = name != nullptr && !name->empty() ? *name : NameFromPath(path);

  const std::string* x_units = Find(spectrum.metadata, "X Units");
  const std::string x = x_units != nullptr ? *x_units : std::string();
  if (ContainsIgnoringCase(x, "wavenumber") || ContainsIgnoringCase(x, "cm-1") ||
      ContainsIgnoringCase(x, "cm^-1")) {
    // 10^4 / (cm^-1) is micrometers.
    for (double& value : spectrum.wavelengths) {
      if (value <= 0) {
        return Fail(failure, path, first_pair_line,
                    "a wavenumber of " + std::to_string(value) + " has no wavelength");
      }
      value = 1e4 / value;
    }
    spectrum.units = WavelengthUnit::kMicrometers;
  } else if (ContainsIgnoringCase(x, "nanomet")) {
    spectrum.units = WavelengthUnit::kNanometers;
  } else if (ContainsIgnoringCase(x, "micromet") || ContainsIgnoringCase(x, "micron") ||
             x.empty()) {
    // The library's files are in micrometers where they say nothing.
    spectrum.units = WavelengthUnit::kMicrometers;
  } else {
    return Fail(failure, path, 0, "X Units " + Shown(x) + " are neither wavelength nor wavenumber");
  }

  const std::string* y_units = Find(spectrum.metadata, "Y Units");
  spectrum.quantity = y_units != nullptr ? *y_units : "reflectance";
  spectrum.percent = y_units != nullptr && ContainsIgnoringCase(*y_units, "percent");
  if (!options.column.empty()) {
    return Fail(failure, path, 0,
                "an ECOSTRESS file has one column of values; --column is for "
                "SVC and PSR files");
  }
  ApplyPercent(spectrum, options.keep_percent);
  return true;
}

}  // namespace varnholt
