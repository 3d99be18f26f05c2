#ifndef VARNHOLT_SRC_RESAMPLE_BAND_HEADER_H
#define VARNHOLT_SRC_RESAMPLE_BAND_HEADER_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"
#include "resample/bands.h"
#include "varnholt/image_header_info.h"

namespace varnholt {

// What resampling needs of a header beyond the record: the band entries
// the record does not manage, read with the header's own entry rules (the
// last entry of a key wins, as for the record).
struct BandHeader {
  std::string header_path;
  ST_ImageHeaderInfo info;
  std::int32_t header_offset = 0;
  std::vector<double> fwhm;
  std::vector<double> bbl;
  std::optional<double> data_ignore_value;
  std::string data_units;  // "data units", as cleaned
  // "map info" and "coordinate system string" as their lines read, line
  // feeds included: an image resampled keeps them.
  std::vector<std::string> carried_entries;

  // "ENVI Spectral Library", or a single-band file: spectra are samples.
  bool IsLibrary() const;
  // Bands per spectrum: samples for a library, bands for an image.
  std::int32_t SpectrumLength() const;
};

// Reads the header of `path` (a data file or the header itself; NAME.hdr,
// else NAME.ext.hdr) with the core's locator and reader.
Status ReadBandHeader(const std::string& path, BandHeader& header);

// The source bands a header describes; false with `problem` when it has no
// wavelength per band.
bool SourceOf(const BandHeader& header, SourceBands& source, std::string& problem);

// The Gaussian bands of a header's "wavelength" and "fwhm" (no FWHM: the
// band spacing stands in).
bool TargetOfHeader(const BandHeader& header, TargetBands& target, std::string& problem);

// Tabulated responses from the spectral library `path`: one spectrum per
// band over the library's wavelengths, the spectra names the band names.
// The status is the file's reason; a library without wavelengths gives Ok
// and false with `problem`.
Status TargetOfLibrary(const std::string& path, TargetBands& target, std::string& problem);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_RESAMPLE_BAND_HEADER_H
