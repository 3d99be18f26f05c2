#ifndef VARNHOLT_SRC_RESAMPLE_RESPONSE_H
#define VARNHOLT_SRC_RESAMPLE_RESPONSE_H

#include <vector>

namespace varnholt {

// The spectral response of one target band on the wavelength axis: a
// Gaussian exp(-4 ln 2 (x - c)^2 / FWHM^2), or a table of (wavelength,
// response) points joined by straight lines and zero outside the table.
// Either is cut where it falls under 1e-6 of its peak, so that it touches
// only the source samples it weighs.
class Response {
 public:
  static Response Gaussian(double centre, double fwhm);
  // `wavelengths` ascending (equal neighbours allowed), one response each.
  static Response Tabulated(std::vector<double> wavelengths, std::vector<double> values);

  // The integral of the response over [low, high]: exact for a Gaussian
  // (through the normal distribution function), by the trapezoid rule over
  // the table's points for a tabulated response.
  double Integral(double low, double high) const;
  // Over the whole axis (for a table: over the table).
  double Total() const { return total_; }
  // Where the response is not cut away.
  double Low() const { return low_; }
  double High() const { return high_; }
  // The response's centroid and its width at half its peak.
  double Centroid() const;
  double HalfPeakWidth() const;

 private:
  Response() = default;
  bool gaussian_ = true;
  double centre_ = 0;
  double sigma_ = 0;
  std::vector<double> x_;
  std::vector<double> y_;
  double low_ = 0;
  double high_ = 0;
  double total_ = 0;
};

}  // namespace varnholt

#endif  // VARNHOLT_SRC_RESAMPLE_RESPONSE_H
