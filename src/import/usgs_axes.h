#ifndef VARNHOLT_SRC_IMPORT_USGS_AXES_H
#define VARNHOLT_SRC_IMPORT_USGS_AXES_H

// The wavelengths and bandpasses of USGS spectra. A splib07 spectrum file
// holds values only; its spectrometer's wavelengths and bandpass (FWHM) are
// files of their own in the release's folders (ASCIIdata_splib07a/ and
// ASCIIdata_splib07b_cvASD/ beside each other). They are matched to a
// spectrum by the spectrometer code and the channel count together, never
// by the count alone: the ASDNG bandpass has the 2151 channels of every ASD
// spectrum, but serves the ASDNG spectra only.

#include <map>
#include <string>
#include <vector>

#include "import/spectrum_file.h"
#include "import/usgs_ascii.h"

namespace varnholt {

class UsgsAxes {
 public:
  // Files given by the caller, used for every USGS spectrum of their length
  // instead of the ones found beside it; empty paths give none.
  void Give(const std::string& wavelengths_path, const std::string& fwhm_path);

  // Fills the wavelengths (and the FWHM, when a bandpass is found) of the
  // spectrum read from `path`, whose record is `code` with
  // spectrum.values.size() channels. Searched are the spectrum's folder and
  // the folders beside it, each once. kNoAxis when no wavelength file
  // serves it, or when several with different values do.
  bool Match(const std::string& path, const std::string& code, SpectrumFile& spectrum,
             ImportFailure& failure);

  // A wavelength or bandpass file, read.
  struct Axis {
    std::string path;
    UsgsKind kind = UsgsKind::kWavelengths;
    std::string code;
    std::vector<double> values;
  };

 private:
  const std::vector<Axis>& AxesIn(const std::string& directory);
  bool Load(const std::string& path, UsgsKind kind, Axis& axis, ImportFailure& failure);

  std::map<std::string, std::vector<Axis>> by_directory_;
  std::map<std::string, std::vector<std::string>> siblings_;
  std::string wavelengths_path_, fwhm_path_;
  bool given_loaded_ = false;
  Axis given_wavelengths_, given_fwhm_;
};

}  // namespace varnholt

#endif  // VARNHOLT_SRC_IMPORT_USGS_AXES_H
