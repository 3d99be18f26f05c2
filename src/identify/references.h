#ifndef VARNHOLT_SRC_IDENTIFY_REFERENCES_H
#define VARNHOLT_SRC_IDENTIFY_REFERENCES_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "identify/library_spectra.h"
#include "identify/measures.h"
#include "identify/wavelength_range.h"
#include "resample/bands.h"
#include "resample/resample_matrix.h"

namespace varnholt {

struct CompareOptions {
  Method method = Method::kAngle;
  bool continuum_removed = false;
  std::optional<WavelengthRange> range;  // unitless bounds in the library's units
};

// The bands of the spectra compared with a library (an image's, or one
// spectrum's): centres, FWHM (or none: the band spacing stands in), units,
// and the bands bbl marks bad (empty, or one per band).
struct QueryBands {
  TargetBands bands;
  std::vector<bool> bad;
};

// A library made ready to compare queries of given bands with: resampled
// once to the query's bands where the wavelengths differ, restricted to the
// range, continuum-removed when asked. Queries go through PrepareQuery, so
// that both sides are treated alike.
class References {
 public:
  // False with `problem` for a pair that cannot be compared: units that do
  // not convert, no overlap in wavelength, no band in the range, and for the
  // divergence a library spectrum with negative values.
  static bool Prepare(const LibrarySpectra& library, const QueryBands& query,
                      const CompareOptions& options, References& references, std::string& problem);

  const CompareOptions& options() const { return options_; }
  // Whether the library was resampled, and the matrix's notes then.
  bool resampled() const { return resampled_; }
  const ResampleMatrix::Notes& notes() const { return notes_; }

  std::size_t Count() const { return names_.size(); }
  // The bands of a query, all of them.
  std::size_t query_bands() const { return query_bands_; }
  const std::vector<std::string>& names() const { return names_; }
  // The query bands compared (in the range), by index.
  const std::vector<std::size_t>& used() const { return used_; }
  std::size_t Compared() const { return used_.size(); }
  // Which of the bands compared every query lacks (bbl = 0).
  const std::vector<bool>& query_bad() const { return query_bad_; }
  // Spectrum `k` over the bands compared: NaN where it is missing.
  const double* Spectrum(std::size_t k) const { return values_.data() + k * used_.size(); }

  // A query of the query bands (one value per band, reflectance, NaN where
  // missing) over the bands compared: bad bands NaN, continuum-removed when
  // asked. `out` holds Compared() values. False when the method refuses it
  // (negative values for the divergence).
  bool PrepareQuery(const double* query, double* out) const;

  // The score of the prepared query against spectrum `k`.
  Score ScoreOf(const double* prepared, std::size_t k) const {
    return Compare(options_.method, prepared, Spectrum(k), used_.size());
  }

 private:
  CompareOptions options_;
  bool resampled_ = false;
  std::size_t query_bands_ = 0;
  ResampleMatrix::Notes notes_;
  std::vector<std::string> names_;
  std::vector<std::size_t> used_;
  std::vector<double> used_wavelengths_;
  std::vector<bool> query_bad_;
  std::vector<double> values_;
};

}  // namespace varnholt

#endif  // VARNHOLT_SRC_IDENTIFY_REFERENCES_H
