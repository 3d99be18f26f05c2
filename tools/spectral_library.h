#ifndef VARNHOLT_TOOLS_SPECTRAL_LIBRARY_H
#define VARNHOLT_TOOLS_SPECTRAL_LIBRARY_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varnholt/image_header_info.h"

namespace varnholt::tool {

// A spectrum picked by its 0-based index or by its exact name; the command
// line gives exactly one of them.
struct SpectrumChoice {
  std::optional<std::int32_t> index;
  std::optional<std::string> name;
};

struct Spectrum {
  std::int32_t index = 0;
  std::string name;                 // empty when the header names no such spectrum
  std::vector<double> wavelengths;  // one per value
  std::vector<double> values;
  double min_value = 0.0;
  double max_value = 0.0;
};

// An ENVI spectral library read through the public classes: the header with
// CImageHeaderInfo, each spectrum with CSLISpectral::ReadSpecData and
// CreateSpectral. Every method that cannot do its job throws Failure with a
// message that names the file.
class SpectralLibrary {
 public:
  // Reads the library's header (explaining a missing one).
  SpectralLibrary(std::string path, std::string_view command);

  const std::string& path() const { return path_; }
  const ST_ImageHeaderInfo& info() const { return header_.info; }

  // The spectrum's name from "spectra names", or "" when the list is short.
  std::string NameOf(std::int32_t index) const;
  // The index of the spectrum chosen, checked against the library.
  std::int32_t Resolve(const SpectrumChoice& choice) const;
  Spectrum Read(const SpectrumChoice& choice) const;

  // True when the header gives exactly one wavelength per sample.
  bool HasWavelengths() const;
  // "wavelength (Nanometers)", or "sample number" without usable wavelengths.
  std::string AxisLabel() const;
  // Why the header's wavelengths are not used, when it has some that do not
  // fit; empty otherwise.
  std::string WavelengthNote() const;

 private:
  std::string path_;
  CImageHeaderInfo header_;
};

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_SPECTRAL_LIBRARY_H
