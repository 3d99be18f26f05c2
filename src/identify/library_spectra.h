#ifndef VARNHOLT_SRC_IDENTIFY_LIBRARY_SPECTRA_H
#define VARNHOLT_SRC_IDENTIFY_LIBRARY_SPECTRA_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"
#include "resample/bands.h"

namespace varnholt {

// Every spectrum of a spectral library as reflectance, for comparisons:
// each value divided by the header's reflectance scale factor, and NaN for
// each missing sample (by the library's one rule: NaN, the data ignore
// value, a band bbl marks bad).
struct LibrarySpectra {
  std::string path;
  std::string header_path;
  std::string description;
  std::string data_units;
  SourceBands bands;  // wavelengths, units, fwhm and bbl of its samples
  std::vector<std::string> names;
  std::size_t count = 0;    // spectra
  std::size_t samples = 0;  // values per spectrum
  std::vector<double> values;

  const double* Spectrum(std::size_t index) const { return values.data() + index * samples; }
};

// Reads the library `path` through the core's library file. `ignore_value`
// stands for the data ignore value of a header that declares none. The
// status is the file's reason; a file that is no usable library (an image,
// no wavelength per sample, no spectra) gives Ok and false in `problem`.
Status ReadLibrarySpectra(const std::string& path, std::optional<double> ignore_value,
                          LibrarySpectra& library, std::string& problem);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_IDENTIFY_LIBRARY_SPECTRA_H
