#include "spectral_library.h"

#include <algorithm>
#include <cmath>

#include "commands/tool_error.h"
#include "header/header_text.h"
#include "header_scan.h"
#include "input/closest_names.h"
#include "output/number_text.h"
#include "platform/ascii_case.h"

namespace varnholt::tool {
namespace {

constexpr std::int32_t kFloat64 = 5;

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

std::string Spectra(std::int64_t count) {
  return std::to_string(count) + (count == 1 ? " spectrum" : " spectra");
}

bool IsSpectralLibraryType(const ST_ImageHeaderInfo& info) {
  return CanonicalKey(info.file_type) == "envi spectral library";
}

}  // namespace

std::size_t Spectrum::MissingCount() const {
  return static_cast<std::size_t>(std::count(missing.begin(), missing.end(), true));
}

ValueRules RulesOf(const HeaderFile& header, std::size_t positions, bool scaled, bool raw) {
  ValueRules rules;
  rules.raw = raw;
  rules.missing =
      MissingSamples(RealValue(header.scan, "data_ignore_value"), header.info.data_type);
  if (const ScannedEntry* bbl = header.scan.Find("bbl")) {
    const std::vector<std::string> items = ListItems(bbl->value);
    if (items.size() == positions) {
      for (const std::string& item : items) rules.bad.push_back(ParseReal(item) == 0.0);
    }
  }
  rules.scaled = scaled;
  if (scaled) rules.scale = ScaleFactorOf(header.info, header.shown_path);
  return rules;
}

double ScaleFactorOf(const ST_ImageHeaderInfo& info, const std::string& shown_path) {
  const double scale = info.reflectance_scale_factor;
  if (!std::isfinite(scale) || scale == 0.0) {
    throw Failure("the header of " + shown_path + " gives reflectance scale factor " +
                  FormatNumber(scale) + ", which cannot scale values");
  }
  return scale;
}

void ApplyRules(const ValueRules& rules, Spectrum& spectrum) {
  spectrum.missing.assign(spectrum.values.size(), false);
  for (std::size_t i = 0; i < spectrum.values.size(); ++i) {
    const double value = spectrum.values[i];
    spectrum.missing[i] =
        !rules.raw && (rules.missing(value) || (i < rules.bad.size() && rules.bad[i]));
    if (rules.scaled) spectrum.values[i] = value / rules.scale;
  }
  if (rules.scaled) spectrum.value_type = kFloat64;
}

std::vector<double> AxisValues(const ST_ImageHeaderInfo& info, std::size_t count) {
  if (info.wavelength.size() == count) return info.wavelength;
  std::vector<double> numbers(count);
  for (std::size_t i = 0; i < count; ++i) numbers[i] = static_cast<double>(i + 1);
  return numbers;
}

std::string ValueLabelOf(const HeaderFile& header) {
  const ScannedEntry* titles = header.scan.Find("z_plot_titles");
  return ValueLabelFrom(titles != nullptr ? &titles->value : nullptr, header.scan.encoding);
}

std::string ValueLabelFrom(const std::string* z_plot_titles, TextEncoding encoding) {
  if (z_plot_titles != nullptr) {
    const std::vector<std::string> items = ListItems(*z_plot_titles);
    if (items.size() >= 2 && !items[1].empty()) return DecodeHeaderText(items[1], encoding);
  }
  return "value";
}

SpectralLibrary::SpectralLibrary(std::string path, bool scaled, bool raw)
    : path_(std::move(path)), header_(OpenHeader(path_, HeaderUse::kSpectra)) {
  const ST_ImageHeaderInfo& header = info();
  if (!IsSpectralLibraryType(header) && header.bands > 1) {
    throw Failure(path_ + " is an image of " + std::to_string(header.bands) +
                  " bands (file type '" + header_.scan.Decoded(header.file_type) +
                  "'), not a spectral library; to read the spectrum of one pixel: varnholt pixel " +
                  path_ + " --x X --y Y");
  }
  const CubeLayout layout = LayoutOf(header_);
  if (layout.samples == 0) {
    throw Failure("the header of " + path_ + " gives 0 samples per spectrum");
  }
  cube_ = std::make_unique<DataCube>(path_, layout);
  cube_->RequireWhole(true);
  count_ = layout.lines;
  rules_ = RulesOf(header_, static_cast<std::size_t>(layout.samples), scaled, raw);
}

std::string SpectralLibrary::NameOf(std::int64_t index) const {
  const auto& names = info().spectra_names;
  return index >= 0 && static_cast<std::uint64_t>(index) < names.size()
             ? header_.scan.Decoded(names[static_cast<std::size_t>(index)])
             : std::string();
}

std::string UnnamedSpectrumName(std::int64_t index) {
  return "spectrum " + std::to_string(index);
}

std::string SpectralLibrary::ShownNameOf(std::int64_t index) const {
  const std::string name = NameOf(index);
  return name.empty() ? UnnamedSpectrumName(index) : name;
}

std::int64_t SpectralLibrary::Resolve(const SpectrumChoice& choice) const {
  const std::int64_t count = count_;
  const std::string spectra = Spectra(count);
  if (choice.name) {
    std::vector<std::string> names;
    for (const std::string& name : info().spectra_names)
      names.push_back(header_.scan.Decoded(name));
    const auto found = std::find(names.begin(), names.end(), *choice.name);
    if (found == names.end()) {
      for (std::int64_t i = 0; i < count; ++i) {
        if (NameOf(i).empty() && *choice.name == UnnamedSpectrumName(i)) return i;
      }
      std::string message = "no spectrum named " + Quoted(*choice.name) + " in " + path_;
      const std::vector<std::string> close = ClosestNames(*choice.name, names);
      for (std::size_t i = 0; i < close.size(); ++i) {
        message += (i == 0                  ? "; did you mean "
                    : i + 1 == close.size() ? " or "
                                            : ", ") +
                   Quoted(close[i]);
      }
      throw Failure(message + (close.empty() ? "; " : "? ") + spectra + ", see 'varnholt list'");
    }
    const auto position = static_cast<std::int64_t>(found - names.begin());
    if (position >= count) {
      throw Failure(Quoted(*choice.name) + " is name " + std::to_string(position) +
                    " in the header of " + path_ + ", but the library holds only " + spectra);
    }
    return position;
  }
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

Spectrum SpectralLibrary::ReadIndex(std::int64_t index) {
  Spectrum spectrum;
  spectrum.index = index;
  spectrum.name = NameOf(index);
  spectrum.values = cube_->ReadLine(index);
  spectrum.wavelengths = AxisValues(info(), spectrum.values.size());
  spectrum.value_type = info().data_type;
  ApplyRules(rules_, spectrum);
  return spectrum;
}

bool SpectralLibrary::HasWavelengths() const {
  return info().samples > 0 && info().wavelength.size() == static_cast<std::size_t>(info().samples);
}

std::string SpectralLibrary::AxisLabel() const {
  if (!HasWavelengths()) return "sample number";
  // ENVI writes "Unknown" for wavelengths without units.
  const std::string units = header_.scan.Decoded(info().wavelength_units);
  return units.empty() || SameIgnoringAsciiCase(units, "unknown") ? "wavelength"
                                                                  : "wavelength (" + units + ")";
}

std::string SpectralLibrary::ValueLabel() const {
  return ValueLabelOf(header_);
}

std::string SpectralLibrary::WavelengthNote() const {
  if (HasWavelengths() || info().wavelength.empty()) return {};
  return "the header of " + path_ + " gives " + std::to_string(info().wavelength.size()) +
         " wavelengths for " + std::to_string(info().samples) +
         " samples; sample numbers are used instead";
}

}  // namespace varnholt::tool
