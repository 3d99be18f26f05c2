/*
 * Holds what the format parsers and the reader share: names of formats and overlap rules,
 * recognition of a format from a file's text, the wording of failures, and the last steps on a
 * parsed spectrum. SpectrumReader asks RecogniseFormat when no format was given, and the parser
 * chosen then fills a SpectrumFile. ApplyPercent rescales its values and ResolveOverlap thins its
 * samples, both in place. ResolveOverlap needs wavelengths and values of equal length, so it must
 * come after both are filled.
 */
#include "import/spectrum_file.h"

#include <algorithm>
#include <cmath>

#include "import/text_scan.h"
#include "import/usgs_ascii.h"
#include "platform/ascii_case.h"
#include "platform/path.h"

namespace varnholt {
namespace {

// Serves both directions, FormatName and ParseFormatName, so a format added here is known to both.
constexpr std::pair<SpectrumFormat, const char*> kFormatNames[] = {
    {SpectrumFormat::kAuto, "auto"},
    {SpectrumFormat::kUsgs, "usgs"},
    {SpectrumFormat::kEcostress, "ecostress"},
    {SpectrumFormat::kSvc, "svc"},
    {SpectrumFormat::kPsr, "psr"}};

}  // namespace

const char* FormatName(SpectrumFormat format) {
  for (const auto& [value, name] : kFormatNames) {
    if (value == format) return name;
  }
  return "auto";
}

// "auto" is a valid name and gives kAuto; only an unknown name gives nothing.
std::optional<SpectrumFormat> ParseFormatName(std::string_view name) {
  for (const auto& [value, text] : kFormatNames) {
    if (SameIgnoringAsciiCase(name, text)) return value;
  }
  // The library's old name.
  if (SameIgnoringAsciiCase(name, "aster")) return SpectrumFormat::kEcostress;
  return std::nullopt;
}

std::optional<Overlap> ParseOverlapName(std::string_view name) {
  if (SameIgnoringAsciiCase(name, "keep")) return Overlap::kKeep;
  if (SameIgnoringAsciiCase(name, "first")) return Overlap::kFirst;
  if (SameIgnoringAsciiCase(name, "last")) return Overlap::kLast;
  if (SameIgnoringAsciiCase(name, "mean")) return Overlap::kMean;
  return std::nullopt;
}

std::string ImportFailure::Text() const {
  std::string text = path;
  if (line > 0) text += ":" + std::to_string(line);
  if (!text.empty()) text += ": ";
  text += problem.empty() ? StatusText(status) : problem;
  return text;
}

std::optional<SpectrumFormat> RecogniseFormat(std::string_view text) {
  LineCursor lines(text);
  std::optional<std::string_view> first;
  // Skips blank lines at the top; `first` ends up empty when the text has no other line.
  while ((first = lines.Next()) && IsBlank(*first)) {
  }
  if (!first) return std::nullopt;
  if (IsUsgsTitle(*first)) return SpectrumFormat::kUsgs;
  if (ContainsIgnoringCase(*first, "Spectra Vista")) return SpectrumFormat::kSvc;
  // Otherwise by the keys of the block before the data: "data=" ends an
  // SVC block, "Data:" a PSR one, and an ECOSTRESS block names its X units.
  constexpr std::size_t kBlockLines = 400;
  // "data=" alone is not enough to call a file SVC: one of the keys "name=" or "instrument=" must
  // have come before it.
  bool svc_keys = false;
  // Starts with the line already fetched, since it may itself be a key. The limit keeps a long
  // text of some other kind from being scanned to its end.
  for (std::optional<std::string_view> line = first; line && lines.line() <= kBlockLines;
       line = lines.Next()) {
    const std::string_view trimmed = Trimmed(*line);
    if (trimmed == "Data:") return SpectrumFormat::kPsr;
    if (trimmed.rfind("data=", 0) == 0)
      return svc_keys ? std::optional(SpectrumFormat::kSvc) : std::nullopt;
    if (trimmed.rfind("name=", 0) == 0 || trimmed.rfind("instrument=", 0) == 0) svc_keys = true;
    if (StartsWithIgnoringAsciiCase(trimmed, "X Units:")) return SpectrumFormat::kEcostress;
    std::vector<std::string_view> fields;
    SplitFields(trimmed, fields);
    // Two leading numbers, as in "350.0 0.12", mean that data has begun without any marker, so no
    // key can follow.
    if (fields.size() >= 2 && ParseNumber(fields[0]) && ParseNumber(fields[1])) break;
  }
  return std::nullopt;
}

std::string NameFromPath(const std::string& path) {
  const std::string name(SplitPath(path).name);
  const std::size_t dot = name.rfind('.');
  // Only the last extension goes: "a.b.sig" gives "a.b". A name whose only dot comes first, such
  // as ".sig", is kept whole.
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// 45 becomes 0.45, and NaN stays NaN. The percent flag is not cleared, so a second call would
// divide again.
void ApplyPercent(SpectrumFile& spectrum, bool keep_percent) {
  if (!spectrum.percent || keep_percent) return;
  for (double& value : spectrum.values) value /= 100.0;
}

void ResolveOverlap(SpectrumFile& spectrum, Overlap overlap) {
  if (overlap == Overlap::kKeep) return;
  // Runs of increasing wavelengths: each detector's samples.
  const std::vector<double>& w = spectrum.wavelengths;
  std::vector<std::size_t> starts = {0};
  for (std::size_t i = 1; i < w.size(); ++i) {
    // A repeated wavelength starts a new run as well, so wavelengths strictly increase within a
    // run. For 980, 990, 1000, 985, 995, 1005 the starts are 0 and 3, and the size 6 is added
    // below as the end of the last run.
    if (w[i] <= w[i - 1]) starts.push_back(i);
  }
  if (starts.size() == 1) return;
  starts.push_back(w.size());
  std::vector<double> wavelengths, values, fwhm;
  const bool has_fwhm = spectrum.fwhm.size() == w.size();
  const auto keep = [&](std::size_t i, double value) {
    wavelengths.push_back(w[i]);
    values.push_back(value);
    if (has_fwhm) fwhm.push_back(spectrum.fwhm[i]);
  };
  for (std::size_t run = 0; run + 1 < starts.size(); ++run) {
    const std::size_t begin = starts[run], end = starts[run + 1];
    const bool has_next = end < w.size();
    const double next_low = has_next ? w[end] : 0.0;
    // The last wavelength kept from earlier runs. In the example kFirst drops 985 and 995, which
    // lie below 1000, and keeps 1005. Minus infinity lets the whole first run through.
    const double kept_high = wavelengths.empty() ? -HUGE_VAL : wavelengths.back();
    for (std::size_t i = begin; i < end; ++i) {
      // What an earlier detector covers goes, unless this run is the one kept.
      if (w[i] <= kept_high && overlap != Overlap::kLast) continue;
      // Under kLast the earlier run gives way from the next run's first wavelength on: 990 and
      // 1000 go, as 985 is next_low.
      if (overlap == Overlap::kLast && has_next && w[i] >= next_low) continue;
      double value = spectrum.values[i];
      if (overlap == Overlap::kMean && has_next && w[i] >= next_low) {
        // The next detector interpolated at this wavelength, where it covers it.
        const std::size_t next_end = starts[run + 2];
        const auto first = w.begin() + static_cast<std::ptrdiff_t>(end);
        const auto last = w.begin() + static_cast<std::ptrdiff_t>(next_end);
        const auto upper = std::lower_bound(first, last, w[i]);
        // When the next run ends below this wavelength there is nothing to average with, and the
        // value stays as it is.
        if (upper != last) {
          const std::size_t j = static_cast<std::size_t>(upper - w.begin());
          double other = spectrum.values[j];
          if (w[j] != w[i] && j > end) {
            // At 990, between 985 (0.50) and 995 (0.54), t is 0.5 and `other` 0.52; a value of
            // 0.40 then becomes 0.46.
            const double t = (w[i] - w[j - 1]) / (w[j] - w[j - 1]);
            other = spectrum.values[j - 1] + t * (spectrum.values[j] - spectrum.values[j - 1]);
          }
          value = (value + other) / 2.0;
        }
      }
      keep(i, value);
    }
  }
  // Replaced only now, because `w` refers to spectrum.wavelengths and is read until the loop ends.
  spectrum.wavelengths = std::move(wavelengths);
  spectrum.values = std::move(values);
  if (has_fwhm) spectrum.fwhm = std::move(fwhm);
}

}  // namespace varnholt
