#include "resample/response.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace varnholt {
namespace {

constexpr double kCut = 1e-6;
// Standard deviations at which a Gaussian falls to kCut of its peak.
const double kCutSigmas = std::sqrt(-2.0 * std::log(kCut));

// Phi(b) - Phi(a) for a <= b, from the tail on the side away from 0 so that
// a band far from the centre keeps its digits.
double NormalMass(double a, double b) {
  const double r = 1.0 / std::sqrt(2.0);
  if (a >= 0) return 0.5 * (std::erfc(a * r) - std::erfc(b * r));
  if (b <= 0) return 0.5 * (std::erfc(-b * r) - std::erfc(-a * r));
  return 1.0 - 0.5 * (std::erfc(-a * r) + std::erfc(b * r));
}

// The integral of the segment from (x0, y0) to (x1, y1) over [a, b] clipped
// to the segment.
double SegmentIntegral(double x0, double y0, double x1, double y1, double a, double b) {
  const double lo = std::max(a, x0);
  const double hi = std::min(b, x1);
  if (!(hi > lo)) return 0.0;
  const double slope = (y1 - y0) / (x1 - x0);
  const double ylo = y0 + slope * (lo - x0);
  const double yhi = y0 + slope * (hi - x0);
  return 0.5 * (ylo + yhi) * (hi - lo);
}

}  // namespace

Response Response::Gaussian(double centre, double fwhm) {
  Response r;
  r.gaussian_ = true;
  r.centre_ = centre;
  r.sigma_ = fwhm / (2.0 * std::sqrt(2.0 * std::log(2.0)));
  r.low_ = centre - kCutSigmas * r.sigma_;
  r.high_ = centre + kCutSigmas * r.sigma_;
  r.total_ = r.Integral(r.low_, r.high_);
  return r;
}

Response Response::Tabulated(std::vector<double> wavelengths, std::vector<double> values) {
  Response r;
  r.gaussian_ = false;
  double peak = 0;
  for (double v : values) peak = std::max(peak, v);
  // Values under the cut count as zero; the points outside the first and
  // last kept ones are dropped.
  for (double& v : values) {
    if (!(v >= kCut * peak)) v = 0;
  }
  std::size_t first = 0;
  std::size_t last = values.size();
  while (first + 1 < values.size() && values[first + 1] == 0 && values[first] == 0) ++first;
  while (last > first + 1 && values[last - 1] == 0 && values[last - 2] == 0) --last;
  r.x_.assign(wavelengths.begin() + static_cast<std::ptrdiff_t>(first),
              wavelengths.begin() + static_cast<std::ptrdiff_t>(last));
  r.y_.assign(values.begin() + static_cast<std::ptrdiff_t>(first),
              values.begin() + static_cast<std::ptrdiff_t>(last));
  if (!r.x_.empty()) {
    r.low_ = r.x_.front();
    r.high_ = r.x_.back();
  }
  r.total_ = r.Integral(r.low_, r.high_);
  return r;
}

double Response::Integral(double low, double high) const {
  low = std::max(low, low_);
  high = std::min(high, high_);
  if (!(high > low)) return 0.0;
  if (gaussian_) {
    return sigma_ * std::sqrt(2.0 * M_PI) *
           NormalMass((low - centre_) / sigma_, (high - centre_) / sigma_);
  }
  // The segments that meet [low, high].
  auto begin = std::upper_bound(x_.begin(), x_.end(), low);
  std::size_t i = begin == x_.begin() ? 0 : static_cast<std::size_t>(begin - x_.begin()) - 1;
  double sum = 0;
  for (; i + 1 < x_.size() && x_[i] < high; ++i) {
    if (x_[i + 1] > x_[i]) sum += SegmentIntegral(x_[i], y_[i], x_[i + 1], y_[i + 1], low, high);
  }
  return sum;
}

double Response::Centroid() const {
  if (gaussian_) return centre_;
  double moment = 0;
  double mass = 0;
  for (std::size_t i = 0; i + 1 < x_.size(); ++i) {
    const double w = x_[i + 1] - x_[i];
    if (!(w > 0)) continue;
    // The exact first moment of the segment's straight line.
    moment += w * (y_[i] * (2 * x_[i] + x_[i + 1]) + y_[i + 1] * (x_[i] + 2 * x_[i + 1])) / 6.0;
    mass += w * (y_[i] + y_[i + 1]) / 2.0;
  }
  return mass > 0 ? moment / mass : std::nan("");
}

double Response::HalfPeakWidth() const {
  if (gaussian_) return 2.0 * std::sqrt(2.0 * std::log(2.0)) * sigma_;
  if (y_.empty()) return std::nan("");
  const double half = 0.5 * *std::max_element(y_.begin(), y_.end());
  // The first and last crossings of half the peak, between table points.
  double left = x_.front();
  double right = x_.back();
  for (std::size_t i = 0; i < y_.size(); ++i) {
    if (y_[i] >= half) {
      left = i == 0 ? x_[0]
                    : x_[i - 1] + (half - y_[i - 1]) / (y_[i] - y_[i - 1]) * (x_[i] - x_[i - 1]);
      break;
    }
  }
  for (std::size_t i = y_.size(); i-- > 0;) {
    if (y_[i] >= half) {
      right = i + 1 == y_.size()
                  ? x_[i]
                  : x_[i] + (y_[i] - half) / (y_[i] - y_[i + 1]) * (x_[i + 1] - x_[i]);
      break;
    }
  }
  return right - left;
}

}  // namespace varnholt
