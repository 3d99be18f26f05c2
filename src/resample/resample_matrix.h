#ifndef VARNHOLT_SRC_RESAMPLE_RESAMPLE_MATRIX_H
#define VARNHOLT_SRC_RESAMPLE_RESAMPLE_MATRIX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "resample/bands.h"
#include "resample/wavelength_units.h"
#include "spectral/missing_samples.h"

namespace varnholt {

struct ResampleOptions {
  // Narrow each Gaussian target band by the source's FWHM at its centre.
  bool use_source_fwhm = true;
};

// Why a target band has no value whatever the spectrum.
enum class MissingBand : std::uint8_t {
  kNone,
  kOutsideSource,   // its centre lies outside the source's wavelength range
  kLittleResponse,  // under half its response falls on good source samples
};

// The weights that turn spectra of the source's bands into the target's:
// one sparse row per target band, computed once and applied to every
// spectrum. Each source sample weighs by the integral of the band's
// response over the sample's share of the axis (from the midpoint to its
// lower neighbour to the midpoint to its upper one; the end samples reach
// as far beyond as their neighbour lies within), samples at equal
// wavelengths sharing one share equally. Weights are normalised over the
// samples a spectrum has: a sample that is missing (bbl = 0, NaN, the data
// ignore value) is left out and the rest reweighed, unless under half of
// the band's whole response would remain, which makes the band missing.
class ResampleMatrix {
 public:
  struct Notes {
    bool fwhm_from_spacing = false;   // the target gave no FWHM
    bool source_wider = false;        // some source band is wider than a target band
    std::size_t outside_source = 0;   // bands missing for kOutsideSource
    std::size_t little_response = 0;  // bands missing for kLittleResponse
  };

  // False, with `problem` saying what is wrong, for an unusable pair: fewer
  // than two source wavelengths or target bands without FWHM that leave
  // none to take from spacing, non-finite wavelengths, FWHM not positive,
  // units that do not match (see MatchUnits), a tabulated target of no
  // positive response.
  static bool Build(const SourceBands& source, const TargetBands& target,
                    const ResampleOptions& options, ResampleMatrix& matrix, std::string& problem);

  std::size_t SourceCount() const { return source_count_; }
  std::size_t TargetCount() const { return rows_.size() - 1; }

  // The target bands as written: centres and FWHM in the target's units
  // (for a tabulated response its centroid and width at half peak).
  const std::vector<double>& Centres() const { return centres_; }
  const std::vector<double>& Fwhm() const { return fwhm_; }
  WavelengthUnit TargetUnit() const { return target_unit_; }
  const std::vector<MissingBand>& Missing() const { return missing_; }
  const Notes& notes() const { return notes_; }

  // Row `band` of the matrix: the source indexes and normalised weights.
  std::size_t RowBegin(std::size_t band) const { return rows_[band]; }
  std::size_t RowEnd(std::size_t band) const { return rows_[band + 1]; }
  const std::vector<std::uint32_t>& Columns() const { return columns_; }
  const std::vector<double>& Weights() const { return weights_; }

  // Resamples `count` spectra, one after another in `in` (SourceCount()
  // values each), into `out` (TargetCount() values each). A band without a
  // value is NaN. `is_missing` tells the values to leave out beyond bbl:
  // MissingSamples of the source's data type and ignore value.
  void Apply(const double* in, std::size_t count, double* out,
             const MissingSamples& is_missing) const {
    ApplyPixelMajor(in, count, out, 1, TargetCount(), is_missing);
  }

  // The same for spectra of samples of type T (the stored types: uint8,
  // int16, int32, float, double, uint16, uint32, int64, uint64), in the
  // machine's byte order, written to out[band * band_stride + spectrum *
  // spectrum_stride]. Pixel-major input: spectrum after spectrum.
  template <typename T>
  void ApplyPixelMajor(const T* in, std::size_t count, double* out, std::size_t band_stride,
                       std::size_t spectrum_stride, const MissingSamples& is_missing) const;
  // Band-major input: sample j of spectrum p at in[j * stride + p] (a bil
  // line, bsq planes). Every layout gives the same values to the bit: each
  // value is summed over its band's source samples in one order.
  template <typename T>
  void ApplyBandMajor(const T* in, std::size_t stride, std::size_t count, double* out,
                      std::size_t band_stride, std::size_t spectrum_stride,
                      const MissingSamples& is_missing) const;

 private:
  std::size_t source_count_ = 0;
  std::vector<std::size_t> rows_{0};
  std::vector<std::uint32_t> columns_;
  std::vector<double> weights_;  // normalised over the good samples
  std::vector<double> raw_;      // the response integrals themselves
  std::vector<double> half_;     // half of each band's whole response
  // The rows again as dense runs over source indexes, for the fast path:
  // band b weighs samples run_first_[b] ... on, by run_weights_ from
  // run_offset_[b] to run_offset_[b + 1] (zeros where the row skips one).
  std::vector<std::uint32_t> run_first_;
  std::vector<std::size_t> run_offset_{0};
  std::vector<double> run_weights_;
  std::size_t span_begin_ = 0;  // the source samples any run reads
  std::size_t span_end_ = 0;
  template <typename T>
  void ApplyColumns(const T* in, std::size_t first_column, std::size_t stride, std::size_t count,
                    double* out, std::size_t band_stride, std::size_t spectrum_stride,
                    const MissingSamples& is_missing, const unsigned char* marks) const;
  void MakeRuns();
  std::vector<double> centres_;
  std::vector<double> fwhm_;
  std::vector<MissingBand> missing_;
  WavelengthUnit target_unit_ = WavelengthUnit::kNone;
  Notes notes_;
};

}  // namespace varnholt

#endif  // VARNHOLT_SRC_RESAMPLE_RESAMPLE_MATRIX_H
