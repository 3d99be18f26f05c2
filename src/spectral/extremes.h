#ifndef VARNHOLT_SRC_SPECTRAL_EXTREMES_H
#define VARNHOLT_SRC_SPECTRAL_EXTREMES_H

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnholt {

// The smallest and largest value of a spectrum, defined by one walk in sample
// order: both start at the first value; then the minimum becomes v unless
// v > minimum, and the maximum becomes v unless v < maximum. A value equal to
// an extreme replaces it (which decides between 0.0 and -0.0), and since every
// comparison with a NaN is false, a NaN replaces both, and so does the value
// after it.
struct Extremes {
  double min;
  double max;
};

// The walk's result, found without its chain of dependent comparisons: a
// spectrum is handed over in consecutive pieces (each piece while it is still
// in cache after conversion) and Result finishes the job.
class ExtremesFinder {
 public:
  ExtremesFinder();

  // The next `n` values of the spectrum.
  void Add(const double* values, std::size_t n);

  // The walk's result over `all`, the `total` values handed to Add, in order.
  // `total` must be at least 1.
  Extremes Result(const double* all, std::size_t total) const;

 private:
#if defined(__SSE2__)
  // Four lanes of each, so that no one minimum or maximum waits on the last.
  __m128d lane_min_[4];
  __m128d lane_max_[4];
  __m128d unordered_;
#endif
  double min_;
  double max_;
  bool saw_nan_ = false;
};

// The walk's result over `n` values; `n` must be at least 1.
Extremes FindExtremes(const double* values, std::size_t n);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_SPECTRAL_EXTREMES_H
