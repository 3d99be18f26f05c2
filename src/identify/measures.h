#ifndef VARNHOLT_SRC_IDENTIFY_MEASURES_H
#define VARNHOLT_SRC_IDENTIFY_MEASURES_H

// How alike two spectra are, over the bands both hold. A missing sample is
// NaN here: whoever reads spectra turns the data ignore value, bbl = 0 and
// bands a resampling could not fill into NaN before comparing.

#include <cstddef>
#include <cstdint>

namespace varnholt {

enum class Method : std::uint8_t {
  kAngle,       // spectral angle, radians: 0 for the same shape, up to pi
  kDivergence,  // spectral information divergence: 0 for the same shape
};

// Why a pair has no score.
enum class ScoreProblem : std::uint8_t {
  kNone,
  kTooFewBands,  // under half of the bands compared, or under three, held by both
  kZero,         // a spectrum is 0 throughout the shared bands (no shape)
  kNegative,     // the divergence of a spectrum with negative values
};

struct Score {
  double value = 0;
  ScoreProblem problem = ScoreProblem::kNone;
  bool ok() const { return problem == ScoreProblem::kNone; }
};

// Whether `shared` bands held by both spectra are enough of `compared`:
// at least three, and at least half.
inline bool EnoughShared(std::size_t shared, std::size_t compared) {
  return shared >= 3 && 2 * shared >= compared;
}

// The angle between two spectra of `count` bands over the bands both hold
// (finite in both), computed as 2 atan2(|a' - b'|, |a' + b'|) of the unit
// vectors a' and b': accurate to a few units of the last place at every
// angle, where acos of a rounded cosine loses half the digits of a small
// angle (1e-8 rad comes out as 0 or 1.5e-8).
Score SpectralAngle(const double* a, const double* b, std::size_t count);

// The spectral information divergence: each spectrum over the shared bands
// divided by its sum (p, q), then sum (p - q)(ln p - ln q). A sample of 0 in
// one spectrum where the other has more gives an infinite divergence;
// samples of 0 in both add nothing. Negative samples are refused.
Score SpectralDivergence(const double* a, const double* b, std::size_t count);

Score Compare(Method method, const double* a, const double* b, std::size_t count);

// The spectrum divided by its continuum: the upper convex hull of the points
// (wavelength, value) of its finite samples, in wavelength order whatever
// the stored order. Missing samples stay NaN, and so does a sample whose
// continuum is not above 0 (negative spectra have no such ratio). Fewer than
// two finite samples: each finite one becomes 1.
void RemoveContinuum(const double* values, const double* wavelengths, std::size_t count,
                     double* out);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_IDENTIFY_MEASURES_H
