/*
 * Opens spectral libraries and turns their stored samples into Spectrum records with an axis,
 * missing-value marks and optional scaling. A SpectralLibrary opens its file and, when scaling,
 * checks the factor at construction, so later reads divide without testing it again. Read resolves
 * a name or index, ReadIndex fetches the samples and Made builds the record; ReadAll fetches all
 * samples at once and calls Made per spectrum. RulesOf and ApplyRules do the same marking and
 * scaling for a Spectrum the caller has filled.
 */
#include "spectral_library.h"

#include <algorithm>
#include <cmath>

#include "check/closest_names.h"
#include "commands/tool_error.h"
#include "header/header_text.h"
#include "output/number_text.h"
#include "platform/ascii_case.h"

namespace varnholt::tool {
namespace {

// Scaled values take this type because division leaves the stored type's range of values: an
// integer 5000 over 10000 becomes 0.5.
constexpr std::int32_t kFloat64 = 5;

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

std::string Spectra(std::int64_t count) {
  return std::to_string(count) + (count == 1 ? " spectrum" : " spectra");
}

}  // namespace

std::size_t Spectrum::MissingCount() const {
  return static_cast<std::size_t>(std::count(missing.begin(), missing.end(), true));
}

// The factor is checked only when scaling is asked for, so a header with an unusable one can still
// be read unscaled; rules.scale then stays 1. A header without bbl passes an empty list.
ValueRules RulesOf(const HeaderFile& header, std::size_t positions, bool scaled, bool raw) {
  ValueRules rules;
  rules.raw = raw;
  rules.missing = MissingValues(header.document.data_ignore_value, header.info.data_type,
                                header.document.bbl.value_or(std::vector<double>()), positions);
  rules.scaled = scaled;
  if (scaled) rules.scale = ScaleFactorOf(header.info, header.shown_path);
  return rules;
}

double ScaleFactorOf(const ST_ImageHeaderInfo& info, const std::string& shown_path) {
  const double scale = info.reflectance_scale_factor;
  // Zero would turn values into infinities or NaN. Negative factors pass.
  if (!std::isfinite(scale) || scale == 0.0) {
    throw Failure("the header of " + shown_path + " gives reflectance scale factor " +
                  FormatNumber(scale) + ", which cannot scale values");
  }
  return scale;
}

// Expects spectrum.values to be filled; earlier marks are discarded. Made follows the same order
// for library spectra, so a change to one belongs in both.
void ApplyRules(const ValueRules& rules, Spectrum& spectrum) {
  spectrum.missing.assign(spectrum.values.size(), false);
  for (std::size_t i = 0; i < spectrum.values.size(); ++i) {
    const double value = spectrum.values[i];
    // Tested on the stored value, before the division below: an ignore value of -9999 would no
    // longer match once scaled by 10000 to -0.9999.
    spectrum.missing[i] = !rules.raw && rules.missing(value, i);
    if (rules.scaled) spectrum.values[i] = value / rules.scale;
  }
  if (rules.scaled) spectrum.value_type = kFloat64;
}

// The header's list is used whole or not at all: 2 wavelengths for 3 values give 1, 2, 3.
std::vector<double> AxisValues(const ST_ImageHeaderInfo& info, std::size_t count) {
  if (info.wavelength.size() == count) return info.wavelength;
  std::vector<double> numbers(count);
  for (std::size_t i = 0; i < count; ++i) numbers[i] = static_cast<double>(i + 1);
  return numbers;
}

std::string ValueLabelOf(const HeaderFile& header) {
  const DocumentEntry* titles = header.document.Find("z_plot_titles");
  return ValueLabelFrom(titles != nullptr ? &titles->value : nullptr, header.document.encoding);
}

std::string ValueLabelFrom(const std::string* z_plot_titles, TextEncoding encoding) {
  if (z_plot_titles != nullptr) {
    std::vector<std::string> items;
    ForEachListItem(*z_plot_titles, [&](std::string_view item) { items.emplace_back(item); });
    // The second title belongs to the value axis, so "Wavelength, Reflectance" gives
    // "Reflectance". A single title or an empty second one falls through to "value".
    if (items.size() >= 2 && !items[1].empty()) return DecodeHeaderText(items[1], encoding);
  }
  return "value";
}

void OpenLibraryFile(const std::string& path, SpectralLibraryFile& file) {
  const Status opened = file.Open(path.c_str());
  if (!opened) {
    const std::string refusal = LibraryRefusalText(file, opened, path);
    // Tested first because only this refusal gets the pixel hint. The tests after it go from the
    // most specific message to the generic one, which throws if nothing before it has.
    if (opened.reason == Reason::kNotLibrary) {
      throw Failure(refusal + "; to read the spectrum of one pixel: varnholt pixel " + path +
                    " --x X --y Y");
    }
    if (!refusal.empty()) throw Failure(refusal);
    if (!file.located().status) RefuseLocated(path, file.located());
    throw Failure("cannot read " + (file.header_path().empty() ? path : file.header_path()) + ": " +
                  StatusText(opened));
  }
  NoteUnusedHeader(file.located());
  // Checked after opening, since a library can be accepted and still have no samples to show.
  if (file.layout().samples == 0) {
    throw Failure("the header of " + path + " gives 0 samples per spectrum");
  }
}

SpectralLibrary::SpectralLibrary(std::string path, bool scaled, bool raw)
    : path_(std::move(path)), scaled_(scaled), raw_(raw) {
  // Uses path_, not the parameter, which has been moved from by now.
  OpenLibraryFile(path_, file_);
  // Called only for its exception; the result is dropped and Made reads the factor from info()
  // again.
  if (scaled_) ScaleFactorOf(info(), path_);
}

// Resolve compares --name against this exact text, so changing the wording changes what users can
// type.
std::string UnnamedSpectrumName(std::int64_t index) {
  return "spectrum " + std::to_string(index);
}

std::string SpectralLibrary::ShownNameOf(std::int64_t index) const {
  const std::string name = NameOf(index);
  return name.empty() ? UnnamedSpectrumName(index) : name;
}

// Tries the file's own name lookup first, then names listed beyond the spectra held, then the
// shown names of unnamed spectra, and only then fails with suggestions.
std::int64_t SpectralLibrary::Resolve(const SpectrumChoice& choice) const {
  const std::int64_t count = Count();
  const std::string spectra = Spectra(count);
  if (choice.name) {
    if (const std::optional<std::int32_t> found = file_.IndexOfName(*choice.name)) return *found;
    std::vector<std::string> names;
    for (const std::string& name : info().spectra_names) names.push_back(file_.Decoded(name));
    // A match here is in the header's list although the lookup above found no spectrum for it, so
    // the message gives its 0-based place in the list instead of calling it unknown.
    const auto named = std::find(names.begin(), names.end(), *choice.name);
    if (named != names.end()) {
      throw Failure(Quoted(*choice.name) + " is name " + std::to_string(named - names.begin()) +
                    " in the header of " + path_ + ", but the library holds only " + spectra);
    }
    for (std::int64_t i = 0; i < count; ++i) {
      if (NameOf(i).empty() && *choice.name == UnnamedSpectrumName(i)) return i;
    }
    std::string message = "no spectrum named " + Quoted(*choice.name) + " in " + path_;
    const std::vector<std::string> close = ClosestNames(*choice.name, names);
    for (std::size_t i = 0; i < close.size(); ++i) {
      // Three names read "; did you mean 'a', 'b' or 'c'? ". Testing i == 0 first keeps a lone
      // suggestion from starting with " or ".
      message += (i == 0                  ? "; did you mean "
                  : i + 1 == close.size() ? " or "
                                          : ", ") +
                 Quoted(close[i]);
    }
    throw Failure(message + (close.empty() ? "; " : "? ") + spectra + ", see 'varnholt list'");
  }
  // With neither name nor index the first spectrum is chosen. In an empty library even index 0 is
  // refused, and the range is left out because it would read "0 to -1".
  const std::int64_t index = choice.index.value_or(0);
  if (index < 0 || index >= count) {
    const std::string range = count == 0 ? "" : " (0 to " + std::to_string(count - 1) + ")";
    throw Failure("no spectrum with index " + std::to_string(index) + " in " + path_ + "; " +
                  spectra + range + ", see 'varnholt list'");
  }
  return index;
}

Spectrum SpectralLibrary::Read(const SpectrumChoice& choice) {
  return ReadIndex(Resolve(choice));
}

// Takes values as stored. The axis and the marks are made before values is moved away, and marking
// comes before scaling because the markers are in stored units.
Spectrum SpectralLibrary::Made(std::int64_t index, std::vector<double> values) const {
  Spectrum spectrum;
  spectrum.index = index;
  spectrum.name = NameOf(index);
  spectrum.wavelengths = AxisValues(info(), values.size());
  spectrum.value_type = info().data_type;
  if (raw_) {
    spectrum.missing.assign(values.size(), false);
  } else {
    file_.MarkMissing(values.data(), values.size(), spectrum.missing);
  }
  spectrum.values = std::move(values);
  if (scaled_) {
    for (double& value : spectrum.values) value /= info().reflectance_scale_factor;
    spectrum.value_type = kFloat64;
  }
  return spectrum;
}

Spectrum SpectralLibrary::ReadIndex(std::int64_t index) {
  std::vector<double> values;
  if (const Status read = file_.ReadValues({static_cast<std::int32_t>(index)}, values); !read) {
    throw Failure("cannot read spectrum " + std::to_string(index) + " of " + path_ + ": " +
                  StatusText(read));
  }
  return Made(index, std::move(values));
}

std::vector<Spectrum> SpectralLibrary::ReadAll() {
  const auto samples = static_cast<std::size_t>(file_.layout().samples);
  // One block holds the spectra end to end: with 3 samples each, spectrum 2 starts at offset 6.
  std::vector<double> all(static_cast<std::size_t>(Count()) * samples);
  if (const Status read = file_.ReadAllValues(all.data()); !read) {
    throw Failure("cannot read the spectra of " + path_ + ": " + StatusText(read));
  }
  std::vector<Spectrum> spectra;
  spectra.reserve(static_cast<std::size_t>(Count()));
  for (std::int64_t i = 0; i < Count(); ++i) {
    const auto first =
        all.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(i) * samples);
    spectra.push_back(
        Made(i, std::vector<double>(first, first + static_cast<std::ptrdiff_t>(samples))));
  }
  return spectra;
}

// The samples > 0 test keeps an empty wavelength list from matching 0 samples, and a negative
// count from being cast to a huge size.
bool SpectralLibrary::HasWavelengths() const {
  return info().samples > 0 && info().wavelength.size() == static_cast<std::size_t>(info().samples);
}

// Follows HasWavelengths, so the label says "sample number" when AxisValues falls back to
// counting.
std::string SpectralLibrary::AxisLabel() const {
  if (!HasWavelengths()) return "sample number";
  // ENVI writes "Unknown" for wavelengths without units.
  const std::string units = file_.Decoded(info().wavelength_units);
  return units.empty() || SameIgnoringAsciiCase(units, "unknown") ? "wavelength"
                                                                  : "wavelength (" + units + ")";
}

std::string SpectralLibrary::ValueLabel() const {
  const HeaderEntryText* titles = file_.Find("z_plot_titles");
  if (titles == nullptr) return ValueLabelFrom(nullptr, file_.encoding());
  // A string of its own, because ValueLabelFrom takes a pointer to std::string and not a view.
  const std::string cleaned(CleanHeaderValueView(titles->value));
  return ValueLabelFrom(&cleaned, file_.encoding());
}

// A header with no wavelengths at all gets no note; 200 wavelengths for 224 samples do.
std::string SpectralLibrary::WavelengthNote() const {
  if (HasWavelengths() || info().wavelength.empty()) return {};
  return "the header of " + path_ + " gives " + std::to_string(info().wavelength.size()) +
         " wavelengths for " + std::to_string(info().samples) +
         " samples; sample numbers are used instead";
}

}  // namespace varnholt::tool
