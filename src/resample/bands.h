#ifndef VARNHOLT_SRC_RESAMPLE_BANDS_H
#define VARNHOLT_SRC_RESAMPLE_BANDS_H

#include <string>
#include <vector>

namespace varnholt {

// The bands of the spectra to resample, in their stored order (any order).
struct SourceBands {
  std::vector<double> wavelengths;
  std::string units;  // "wavelength units" as given
  // The source's own band widths: `fwhm` at `fwhm_wavelengths` (in the
  // source's units), from its header (one per band) or a bandpass file.
  // Empty when unknown.
  std::vector<double> fwhm_wavelengths;
  std::vector<double> fwhm;
  // Bands a "bbl" of 0 marks bad; empty, or one per band.
  std::vector<bool> bad;
};

// The bands to resample to: Gaussian bands (centres with their FWHM) or
// tabulated response functions over a common wavelength axis.
struct TargetBands {
  std::vector<double> centres;
  std::vector<double> fwhm;  // one per centre, or empty: the band spacing is used
  std::vector<std::string> names;
  std::string units;

  // Tabulated responses: one row of responses per band over
  // `response_wavelengths`; `centres` and `fwhm` then stay empty.
  std::vector<double> response_wavelengths;
  std::vector<std::vector<double>> responses;

  bool Tabulated() const { return !responses.empty(); }
  std::size_t Count() const { return Tabulated() ? responses.size() : centres.size(); }
};

// FWHM from band spacing: for each centre, the distance between its
// neighbouring centres (sorted), halved inside the set; an end band takes
// the distance to its one neighbour. Needs at least two distinct centres.
std::vector<double> FwhmFromSpacing(const std::vector<double>& centres);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_RESAMPLE_BANDS_H
