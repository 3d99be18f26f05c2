/*
 * Measures how far apart two spectra are, as an angle or a divergence, and divides a spectrum by
 * its upper hull. Both measures use only the samples finite in both spectra and ignore overall
 * brightness, so a positive factor on either one leaves the score unchanged but for rounding.
 * Lower means closer. Where too few samples are shared, or a spectrum has nothing to normalise by,
 * they return a problem instead of a number.
 */
#include "identify/measures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace varnholt {
namespace {

bool Held(double a, double b) {
  return std::isfinite(a) && std::isfinite(b);
}

// The shared bands' count and the sums of squares of both spectra over them.
struct SharedNorms {
  std::size_t shared = 0;
  double aa = 0;
  double bb = 0;
};

SharedNorms NormsOf(const double* a, const double* b, std::size_t count) {
  SharedNorms norms;
  for (std::size_t i = 0; i < count; ++i) {
    // A band missing from one spectrum is left out of both norms; otherwise a spectrum and its
    // copy with a gap would seem to differ.
    if (!Held(a[i], b[i])) continue;
    ++norms.shared;
    norms.aa += a[i] * a[i];
    norms.bb += b[i] * b[i];
  }
  return norms;
}

Score Refused(ScoreProblem problem) {
  Score score;
  score.problem = problem;
  return score;
}

}  // namespace

Score SpectralAngle(const double* a, const double* b, std::size_t count) {
  const SharedNorms norms = NormsOf(a, b, count);
  if (!EnoughShared(norms.shared, count)) return Refused(ScoreProblem::kTooFewBands);
  // A spectrum of zeros has no direction, and its norm would be divided by below.
  if (!(norms.aa > 0) || !(norms.bb > 0)) return Refused(ScoreProblem::kZero);
  const double ia = 1 / std::sqrt(norms.aa);
  const double ib = 1 / std::sqrt(norms.bb);
  double difference = 0;
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!Held(a[i], b[i])) continue;
    const double u = a[i] * ia;
    const double v = b[i] * ib;
    difference += (u - v) * (u - v);
    sum += (u + v) * (u + v);
  }
  Score score;
  // For unit vectors u and v the angle is 2 atan2(|u - v|, |u + v|): (1, 0) and (0, 1) give 2
  // atan2(√2, √2) = π/2. It stays accurate for nearly equal spectra, where an arc cosine loses
  // digits.
  score.value = 2 * std::atan2(std::sqrt(difference), std::sqrt(sum));
  return score;
}

Score SpectralDivergence(const double* a, const double* b, std::size_t count) {
  std::size_t shared = 0;
  double sa = 0;
  double sb = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!Held(a[i], b[i])) continue;
    // Shares of a sum need values of 0 or more. This refusal comes before the band count is
    // checked, so it wins when both apply; a negative value opposite a missing one is skipped.
    if (a[i] < 0 || b[i] < 0) return Refused(ScoreProblem::kNegative);
    ++shared;
    sa += a[i];
    sb += b[i];
  }
  if (!EnoughShared(shared, count)) return Refused(ScoreProblem::kTooFewBands);
  if (!(sa > 0) || !(sb > 0)) return Refused(ScoreProblem::kZero);
  double divergence = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!Held(a[i], b[i])) continue;
    // Dividing by the sums removes brightness: (1, 3) and (2, 6) both become (0.25, 0.75), with
    // divergence 0.
    const double p = a[i] / sa;
    const double q = b[i] / sb;
    // Two zeros must stop here, as the difference of their logarithms would be NaN.
    if (p == q) continue;  // both 0 among them
    // A zero against a positive share makes the term infinite. The other terms are never negative,
    // so nothing later can bring the sum back.
    if (p == 0 || q == 0) {
      divergence = std::numeric_limits<double>::infinity();
      break;
    }
    divergence += (p - q) * (std::log(p) - std::log(q));
  }
  Score score;
  score.value = divergence;
  return score;
}

Score Compare(Method method, const double* a, const double* b, std::size_t count) {
  return method == Method::kAngle ? SpectralAngle(a, b, count) : SpectralDivergence(a, b, count);
}

// Wavelengths may come in any order, and results keep the input's positions. `out` must not be the
// `values` array, since an element is set to NaN before its value is read.
void RemoveContinuum(const double* values, const double* wavelengths, std::size_t count,
                     double* out) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = std::numeric_limits<double>::quiet_NaN();
    if (std::isfinite(values[i]) && std::isfinite(wavelengths[i])) order.push_back(i);
  }
  // A lone sample is its own continuum, hence 1.
  if (order.size() < 2) {
    for (std::size_t i : order) out[i] = 1;
    return;
  }
  // At equal wavelengths the highest value comes first, which lets the hull loop skip the rest.
  std::sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
    return wavelengths[l] != wavelengths[r] ? wavelengths[l] < wavelengths[r]
                                            : values[l] > values[r];
  });
  // Andrew's monotone chain, the upper side only; of samples at one
  // wavelength only the highest can be on it.
  std::vector<std::size_t> hull;
  for (std::size_t i : order) {
    if (!hull.empty() && wavelengths[hull.back()] == wavelengths[i]) continue;
    while (hull.size() >= 2) {
      const std::size_t o = hull[hull.size() - 2];
      const std::size_t p = hull.back();
      // For points (1, 0.5), (2, 0.4), (3, 0.6) this is 0.1 + 0.2 = 0.3, so the middle one lies
      // below the chord and is dropped. Points on the chord give 0 and go too.
      const double cross = (wavelengths[p] - wavelengths[o]) * (values[i] - values[o]) -
                           (values[p] - values[o]) * (wavelengths[i] - wavelengths[o]);
      if (cross < 0) break;  // p stays above the chord from o to i
      hull.pop_back();
    }
    hull.push_back(i);
  }
  // Samples are visited by rising wavelength, so the segment only moves forward.
  std::size_t segment = 0;
  for (std::size_t i : order) {
    const double w = wavelengths[i];
    while (segment + 2 < hull.size() && wavelengths[hull[segment + 1]] < w) ++segment;
    // Stands as it is when all samples share one wavelength and the hull is a single point.
    double continuum = values[hull[segment]];
    if (hull.size() >= 2) {
      const std::size_t l = hull[segment];
      const std::size_t r = hull[std::min(segment + 1, hull.size() - 1)];
      if (wavelengths[r] != wavelengths[l]) {
        const double t = (w - wavelengths[l]) / (wavelengths[r] - wavelengths[l]);
        // In the example above, wavelength 2 gets 0.5 + 0.5 x 0.1 = 0.55, and the result is 0.4 /
        // 0.55, about 0.73.
        continuum = values[l] + t * (values[r] - values[l]);
      }
    }
    // Where the continuum is 0 or negative the NaN set at the start remains.
    if (continuum > 0) out[i] = values[i] / continuum;
  }
}

}  // namespace varnholt
