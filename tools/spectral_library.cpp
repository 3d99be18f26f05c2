#include "spectral_library.h"

#include <algorithm>
#include <utility>

#include "envi_codes.h"
#include "header_file.h"
#include "platform/read_only_file.h"
#include "platform/status.h"
#include "spectral/sample_conversion.h"
#include "tool_error.h"
#include "varnholt/sli_spectral.h"

namespace varnholt::tool {
namespace {

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

}  // namespace

SpectralLibrary::SpectralLibrary(std::string path, std::string_view command)
    : path_(std::move(path)), header_() {
  header_.info = OpenHeader(path_, HeaderUse::kSpectra, command).info;
}

std::string SpectralLibrary::NameOf(std::int32_t index) const {
  const auto& names = info().spectra_names;
  return index >= 0 && static_cast<std::size_t>(index) < names.size() ? names[index]
                                                                      : std::string();
}

std::int32_t SpectralLibrary::Resolve(const SpectrumChoice& choice) const {
  const std::int32_t count = std::max(info().lines, 0);
  const std::string spectra = std::to_string(count) + (count == 1 ? " spectrum" : " spectra");
  if (choice.name) {
    const auto& names = info().spectra_names;
    const auto found = std::find(names.begin(), names.end(), *choice.name);
    if (found == names.end()) {
      throw Failure("no spectrum named " + Quoted(*choice.name) + " in " + path_ + "; " + spectra +
                    ", see 'varnholt list'");
    }
    const auto position = static_cast<std::int32_t>(found - names.begin());
    if (position >= count) {
      throw Failure(Quoted(*choice.name) + " is name " + std::to_string(position) +
                    " in the header of " + path_ + ", but the library holds only " + spectra);
    }
    return position;
  }
  const std::int32_t index = choice.index.value_or(0);
  if (index < 0 || index >= count) {
    const std::string range = count == 0 ? "" : " (0 to " + std::to_string(count - 1) + ")";
    throw Failure("no spectrum with index " + std::to_string(index) + " in " + path_ + "; " +
                  spectra + range + ", see 'varnholt list'");
  }
  return index;
}

Spectrum SpectralLibrary::Read(const SpectrumChoice& choice) const {
  const ST_ImageHeaderInfo& header = info();
  const int width = SampleWidth(header.data_type);
  if (width == 0) {
    throw Failure(path_ + " holds samples of data type " + DataTypeText(header.data_type) +
                  ", which cannot be read as spectra");
  }
  if (header.samples <= 0) {
    throw Failure("the header of " + path_ + " gives " + std::to_string(header.samples) +
                  " samples per spectrum");
  }
  const std::int32_t index = Resolve(choice);

  // The library refuses a spectrum that the file holds only in part with a
  // bare 0; the size is checked first so that the message can say why.
  const std::uintmax_t spectrum_bytes = static_cast<std::uintmax_t>(header.samples) * width;
  const std::uintmax_t end = spectrum_bytes * (static_cast<std::uintmax_t>(index) + 1);
  // Through the file layer, which reads GDAL's virtual paths too.
  ReadOnlyFile data;
  if (const Status opened = data.Open(path_.c_str()); !opened) {
    throw Failure("cannot read " + path_ + ": " + StatusText(opened));
  }
  const std::uintmax_t size = static_cast<std::uintmax_t>(data.Size().value_or(0));
  data.Close();
  if (size < end) {
    throw Failure(path_ + " is too short for spectrum " + std::to_string(index) + ": it holds " +
                  std::to_string(size) + " bytes, the spectrum ends at byte " +
                  std::to_string(end));
  }

  std::vector<unsigned char> raw(spectrum_bytes);
  CSLISpectral spectral;
  const std::int32_t by_index = choice.name ? -1 : index;
  const char* by_name = choice.name ? choice.name->c_str() : "";
  if (spectral.ReadSpecData(path_.c_str(), raw.data(), raw.size(), width, by_index, by_name) != 1) {
    throw Failure("cannot read spectrum " + std::to_string(index) + " from " + path_);
  }
  const std::vector<double> wavelengths =
      HasWavelengths() ? header.wavelength : std::vector<double>();
  const std::string name = NameOf(index);
  if (spectral.CreateSpectral(raw.data(), header.data_type, header.samples, "", 0, wavelengths,
                              header.byte_order, "", 0, 0.0, name) != 1 ||
      spectral.values == nullptr) {
    throw Failure("cannot convert spectrum " + std::to_string(index) + " of " + path_);
  }

  Spectrum spectrum;
  spectrum.index = index;
  spectrum.name = name;
  spectrum.values.assign(spectral.values, spectral.values + spectral.sample_count);
  spectrum.wavelengths = spectral.wavelengths;
  spectrum.min_value = spectral.min_value;
  spectrum.max_value = spectral.max_value;
  return spectrum;
}

bool SpectralLibrary::HasWavelengths() const {
  return info().samples > 0 && info().wavelength.size() == static_cast<std::size_t>(info().samples);
}

std::string SpectralLibrary::AxisLabel() const {
  if (!HasWavelengths()) return "sample number";
  return info().wavelength_units.empty() ? "wavelength"
                                         : "wavelength (" + info().wavelength_units + ")";
}

std::string SpectralLibrary::WavelengthNote() const {
  if (HasWavelengths() || info().wavelength.empty()) return {};
  return "the header of " + path_ + " gives " + std::to_string(info().wavelength.size()) +
         " wavelengths for " + std::to_string(info().samples) +
         " samples; sample numbers are used instead";
}

}  // namespace varnholt::tool
