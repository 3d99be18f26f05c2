#include "spectral/extremes.h"

#include <cmath>
#include <limits>

#include "spectral/vector_set.h"

#if defined(VARNHOLT_VECTOR_DISPATCH)
#include <immintrin.h>
#endif

namespace varnholt {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

inline void Fold(double& min, double& max, double v) {
  min = v > min ? min : v;
  max = v < max ? max : v;
}

// Without a NaN the walk ends on the last value equal to the smallest
// (largest) one. Equal doubles differ in their bits only as 0.0 and -0.0, so
// only a zero extreme needs the last zero of the spectrum.
double LastEqual(const double* v, std::size_t n, double extreme) {
  if (extreme != 0.0) return extreme;
  while (n-- > 0) {
    if (v[n] == extreme) return v[n];
  }
  return extreme;
}

#if defined(VARNHOLT_VECTOR_DISPATCH)
// Where the processor has AVX2, the finder's lanes in 256-bit registers: 16
// values per step, half the instructions of the search. Returns how many
// values it took (a multiple of 16); the rest go the SSE2 way.
// Tuned: with the SSE2 loop alone CreateSpectral takes 1.2-1.6x as long (conversion bench).
__attribute__((target("avx2"))) std::size_t AddAvx2(const double* values, std::size_t n,
                                                    __m128d* lane_min, __m128d* lane_max,
                                                    __m128d& unordered_lanes) {
  __m256d min0 = _mm256_set_m128d(lane_min[1], lane_min[0]);
  __m256d min1 = _mm256_set_m128d(lane_min[3], lane_min[2]);
  __m256d max0 = _mm256_set_m128d(lane_max[1], lane_max[0]);
  __m256d max1 = _mm256_set_m128d(lane_max[3], lane_max[2]);
  __m256d min2 = _mm256_set1_pd(kInfinity), min3 = min2;
  __m256d max2 = _mm256_set1_pd(-kInfinity), max3 = max2;
  __m256d unordered = _mm256_setzero_pd();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256d x0 = _mm256_loadu_pd(values + i);
    const __m256d x1 = _mm256_loadu_pd(values + i + 4);
    const __m256d x2 = _mm256_loadu_pd(values + i + 8);
    const __m256d x3 = _mm256_loadu_pd(values + i + 12);
    min0 = _mm256_min_pd(min0, x0);
    min1 = _mm256_min_pd(min1, x1);
    min2 = _mm256_min_pd(min2, x2);
    min3 = _mm256_min_pd(min3, x3);
    max0 = _mm256_max_pd(max0, x0);
    max1 = _mm256_max_pd(max1, x1);
    max2 = _mm256_max_pd(max2, x2);
    max3 = _mm256_max_pd(max3, x3);
    unordered = _mm256_or_pd(unordered, _mm256_or_pd(_mm256_cmp_pd(x0, x1, _CMP_UNORD_Q),
                                                     _mm256_cmp_pd(x2, x3, _CMP_UNORD_Q)));
  }
  min0 = _mm256_min_pd(min0, min2);
  min1 = _mm256_min_pd(min1, min3);
  max0 = _mm256_max_pd(max0, max2);
  max1 = _mm256_max_pd(max1, max3);
  lane_min[0] = _mm256_castpd256_pd128(min0), lane_min[1] = _mm256_extractf128_pd(min0, 1);
  lane_min[2] = _mm256_castpd256_pd128(min1), lane_min[3] = _mm256_extractf128_pd(min1, 1);
  lane_max[0] = _mm256_castpd256_pd128(max0), lane_max[1] = _mm256_extractf128_pd(max0, 1);
  lane_max[2] = _mm256_castpd256_pd128(max1), lane_max[3] = _mm256_extractf128_pd(max1, 1);
  unordered_lanes = _mm_or_pd(unordered_lanes, _mm_or_pd(_mm256_castpd256_pd128(unordered),
                                                         _mm256_extractf128_pd(unordered, 1)));
  return i;
}
#endif

}  // namespace

// Without a NaN the walk's result is the smallest (largest) value, so the
// values may be taken in any grouping: the finder keeps independent lanes and
// starts them at the infinities, which any value replaces or equals. It only
// notes whether a NaN went by; Result then starts again after the last one.

ExtremesFinder::ExtremesFinder() : min_(kInfinity), max_(-kInfinity) {
#if defined(__SSE2__)
  for (__m128d& lane : lane_min_) lane = _mm_set1_pd(kInfinity);
  for (__m128d& lane : lane_max_) lane = _mm_set1_pd(-kInfinity);
  unordered_ = _mm_setzero_pd();
#endif
}

void ExtremesFinder::Add(const double* values, std::size_t n) {
  std::size_t i = 0;
#if defined(VARNHOLT_VECTOR_DISPATCH)
  if (BestVectorSet() >= VectorSet::kAvx2) i = AddAvx2(values, n, lane_min_, lane_max_, unordered_);
#endif
#if defined(__SSE2__)
  __m128d min0 = lane_min_[0], min1 = lane_min_[1], min2 = lane_min_[2], min3 = lane_min_[3];
  __m128d max0 = lane_max_[0], max1 = lane_max_[1], max2 = lane_max_[2], max3 = lane_max_[3];
  __m128d unordered = unordered_;
  for (; i + 8 <= n; i += 8) {
    const __m128d x0 = _mm_loadu_pd(values + i);
    const __m128d x1 = _mm_loadu_pd(values + i + 2);
    const __m128d x2 = _mm_loadu_pd(values + i + 4);
    const __m128d x3 = _mm_loadu_pd(values + i + 6);
    min0 = _mm_min_pd(min0, x0);
    min1 = _mm_min_pd(min1, x1);
    min2 = _mm_min_pd(min2, x2);
    min3 = _mm_min_pd(min3, x3);
    max0 = _mm_max_pd(max0, x0);
    max1 = _mm_max_pd(max1, x1);
    max2 = _mm_max_pd(max2, x2);
    max3 = _mm_max_pd(max3, x3);
    // Unordered when either operand is a NaN: one test for four values.
    unordered = _mm_or_pd(unordered, _mm_or_pd(_mm_cmpunord_pd(x0, x1), _mm_cmpunord_pd(x2, x3)));
  }
  lane_min_[0] = min0, lane_min_[1] = min1, lane_min_[2] = min2, lane_min_[3] = min3;
  lane_max_[0] = max0, lane_max_[1] = max1, lane_max_[2] = max2, lane_max_[3] = max3;
  unordered_ = unordered;
#endif
  for (; i < n; ++i) {
    Fold(min_, max_, values[i]);
    saw_nan_ |= std::isnan(values[i]);
  }
}

Extremes ExtremesFinder::Result(const double* all, std::size_t total) const {
  Extremes e{min_, max_};
  bool saw_nan = saw_nan_;
#if defined(__SSE2__)
  saw_nan |= _mm_movemask_pd(unordered_) != 0;
  double lanes[4];
  _mm_storeu_pd(lanes, _mm_min_pd(_mm_min_pd(lane_min_[0], lane_min_[1]),
                                  _mm_min_pd(lane_min_[2], lane_min_[3])));
  for (int k = 0; k < 2; ++k) e.min = lanes[k] > e.min ? e.min : lanes[k];
  _mm_storeu_pd(lanes, _mm_max_pd(_mm_max_pd(lane_max_[0], lane_max_[1]),
                                  _mm_max_pd(lane_max_[2], lane_max_[3])));
  for (int k = 0; k < 2; ++k) e.max = lanes[k] < e.max ? e.max : lanes[k];
#endif
  if (saw_nan) {
    std::size_t after_nan = total;
    while (!std::isnan(all[after_nan - 1])) --after_nan;
    if (after_nan == total) return {all[total - 1], all[total - 1]};
    return FindExtremes(all + after_nan, total - after_nan);
  }
  return {LastEqual(all, total, e.min), LastEqual(all, total, e.max)};
}

Extremes FindExtremes(const double* values, std::size_t n) {
  ExtremesFinder finder;
  finder.Add(values, n);
  return finder.Result(values, n);
}

}  // namespace varnholt
