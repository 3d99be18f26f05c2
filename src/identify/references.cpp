/*
 * Brings library spectra and queries onto the same bands, so that they can be compared sample by
 * sample. Prepare does the library's part once: it resamples if the wavelengths differ, picks the
 * bands in the range and removes the continuum if asked. PrepareQuery then applies the same choice
 * of bands and the same continuum step to each query, using the band lists Prepare stored, so it
 * must come after a successful Prepare.
 */
#include "identify/references.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "spectral/missing_samples.h"

namespace varnholt {
namespace {

// The query's wavelengths are the library's own: the same count and the
// same values, once both are in one unit.
bool SameWavelengths(const SourceBands& library, const TargetBands& query) {
  // A tabulated query is never taken as equal, so it goes through resampling.
  if (query.Tabulated() || library.wavelengths.size() != query.centres.size()) return false;
  WavelengthUnit a = ParseWavelengthUnit(library.units);
  WavelengthUnit b = ParseWavelengthUnit(query.units);
  // A side without units is assumed to be in the other's, so a missing unit alone does not force a
  // resampling.
  if (a == WavelengthUnit::kNone) a = b;
  if (b == WavelengthUnit::kNone) b = a;
  const double factor = NanometersPer(a) / NanometersPer(b);
  for (std::size_t i = 0; i < query.centres.size(); ++i) {
    const double w = library.wavelengths[i] * factor;
    // The tolerance is relative, to absorb the rounding of a unit conversion: 2.2 um against a
    // centre of 2200 nm gives 2.2 * 1000, which may be off by 2.2e-6 nm.
    if (std::fabs(w - query.centres[i]) > 1e-9 * std::fabs(query.centres[i])) return false;
  }
  return true;
}

// NaN compares false with 0, so missing samples never count as negative.
bool HasNegative(const double* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (values[i] < 0) return true;
  }
  return false;
}

}  // namespace

// Builds into a local object and moves it out at the end, so a failure leaves `references` as it
// was.
bool References::Prepare(const LibrarySpectra& library, const QueryBands& query,
                         const CompareOptions& options, References& references,
                         std::string& problem) {
  References prepared;
  prepared.options_ = options;
  prepared.names_ = library.names;
  prepared.query_bands_ = query.bands.centres.size();
  const std::size_t count = library.count;
  const std::size_t bands = query.bands.centres.size();
  std::vector<double> resampled;
  const double* on_query = library.values.data();  // count x bands
  WavelengthUnit axis = ParseWavelengthUnit(query.bands.units);
  WavelengthUnit library_unit = ParseWavelengthUnit(library.bands.units);
  if (SameWavelengths(library.bands, query.bands)) {
    if (axis == WavelengthUnit::kNone) axis = library_unit;
  } else {
    ResampleMatrix matrix;
    if (!ResampleMatrix::Build(library.bands, query.bands, ResampleOptions{}, matrix, problem)) {
      return false;
    }
    // Refused only when every target band is outside the library; a partial overlap goes on, with
    // the count kept in the notes.
    if (matrix.notes().outside_source == matrix.TargetCount()) {
      problem = "the library's wavelengths and the query's do not overlap";
      return false;
    }
    prepared.resampled_ = true;
    prepared.notes_ = matrix.notes();
    resampled.resize(count * bands);
    matrix.Apply(library.values.data(), count, resampled.data(), MissingSamples(std::nullopt, 5));
    on_query = resampled.data();
    axis = matrix.TargetUnit();
  }
  // Decides how a range without a unit is read: in the library's unit, or in that of the query's
  // axis if the library has none.
  if (library_unit == WavelengthUnit::kNone) library_unit = axis;

  std::vector<bool> inside(bands, true);
  if (options.range &&
      !BandsInRange(*options.range, library_unit, query.bands.centres, axis, inside, problem)) {
    return false;
  }
  // The three lists grow together, so position j means the same band in each. Bands outside the
  // range disappear, but bad ones stay as flagged entries and count in Compared().
  for (std::size_t b = 0; b < bands; ++b) {
    if (!inside[b]) continue;
    prepared.used_.push_back(b);
    prepared.used_wavelengths_.push_back(query.bands.centres[b]);
    prepared.query_bad_.push_back(query.bad.size() == bands && query.bad[b]);
  }
  const std::size_t used = prepared.used_.size();
  prepared.values_.resize(count * used);
  std::vector<double> picked(used);
  for (std::size_t k = 0; k < count; ++k) {
    // A source row has one value per query band, a stored row one per used band. With 5 bands, of
    // which 1 to 3 are used, spectrum 2 is read from 11 to 13 and stored at 6 to 8.
    for (std::size_t j = 0; j < used; ++j) picked[j] = on_query[k * bands + prepared.used_[j]];
    double* out = prepared.values_.data() + k * used;
    // Tested before the continuum is removed, on the values as they were picked, and only over the
    // bands used: a negative value outside the range does no harm.
    if (options.method == Method::kDivergence && HasNegative(picked.data(), used)) {
      problem = "the library spectrum '" + library.names[k] +
                "' has negative values, which the divergence does not take (use the angle)";
      return false;
    }
    // The hull is drawn over the picked bands alone, so the range affects the continuum and not
    // just which bands are compared.
    if (options.continuum_removed) {
      RemoveContinuum(picked.data(), prepared.used_wavelengths_.data(), used, out);
    } else {
      std::copy(picked.begin(), picked.end(), out);
    }
  }
  references = std::move(prepared);
  return true;
}

bool References::PrepareQuery(const double* query, double* out) const {
  const std::size_t used = used_.size();
  // Bad bands become NaN before the test for negatives, so a negative value in a bad band does not
  // get the query refused.
  for (std::size_t j = 0; j < used; ++j) {
    out[j] = query_bad_[j] ? std::numeric_limits<double>::quiet_NaN() : query[used_[j]];
  }
  if (options_.method == Method::kDivergence && HasNegative(out, used)) return false;
  if (options_.continuum_removed) {
    // The hull is computed from the samples while `out` is being written, so the input has to be a
    // separate copy.
    std::vector<double> copy(out, out + used);
    RemoveContinuum(copy.data(), used_wavelengths_.data(), used, out);
  }
  return true;
}

}  // namespace varnholt
