// Applying the resampling matrix. The fast path runs band-major: for each
// target band, its dense run of weights over the source samples, eight
// spectra side by side, so that the inner loop is a vector multiply-add
// over contiguous samples in their stored type (no conversion pass, no
// gather). Spectra with a missing or non-finite sample in the matrix's span
// are taken again one by one, the careful way. Pixel-major input is
// transposed in small blocks first. Every path sums a value's products in
// the same order, so that layouts and block sizes never change a bit.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "resample/resample_matrix.h"
#include "spectral/vector_set.h"

namespace varnholt {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kLanes = 16;   // spectra summed side by side
constexpr std::size_t kQuad = 4;     // of them in one vector
constexpr std::size_t kChunk = 256;  // spectra whose odd samples are marked at once
constexpr std::size_t kBlock = 16;   // pixel-major spectra transposed at once

typedef double Quad __attribute__((vector_size(kQuad * sizeof(double))));
typedef std::int32_t Int32Quad __attribute__((vector_size(kQuad * sizeof(std::int32_t))));

// kQuad samples of a stored type as one vector of the compiler.
template <typename T>
struct StoredLanes;
#define VARNHOLT_LANES(T)                                           \
  template <>                                                       \
  struct StoredLanes<T> {                                           \
    typedef T type __attribute__((vector_size(kQuad * sizeof(T)))); \
  };
VARNHOLT_LANES(std::uint8_t)
VARNHOLT_LANES(std::int16_t)
VARNHOLT_LANES(std::int32_t)
VARNHOLT_LANES(float)
VARNHOLT_LANES(double)
VARNHOLT_LANES(std::uint16_t)
VARNHOLT_LANES(std::uint32_t)
VARNHOLT_LANES(std::int64_t)
VARNHOLT_LANES(std::uint64_t)
#undef VARNHOLT_LANES

// kQuad samples from `x` as doubles. Narrow integers go through int32, which
// the processor converts to double four at a time (a direct conversion is
// made one sample at a time).
template <typename T>
inline __attribute__((always_inline)) void LoadQuad(const T* x, Quad& out) {
  typename StoredLanes<T>::type stored;
  std::memcpy(&stored, x, sizeof(stored));
  if constexpr (std::is_integral_v<T> && sizeof(T) < sizeof(std::int32_t)) {
    out = __builtin_convertvector(__builtin_convertvector(stored, Int32Quad), Quad);
  } else {
    out = __builtin_convertvector(stored, Quad);
  }
}

// The test that sends a spectrum down the careful path, vectorisable for
// each stored type: a sample that is missing, or not finite (whose product
// with a zero weight would not be zero).
template <typename T>
struct OddTest {
  explicit OddTest(const MissingSamples& missing) : missing_(missing) {
    const std::optional<double>& stored = missing.stored();
    if constexpr (std::is_integral_v<T>) {
      // A declared value the type cannot hold marks nothing.
      if (stored && *stored >= static_cast<double>(std::numeric_limits<T>::lowest()) &&
          *stored < static_cast<double>(std::numeric_limits<T>::max()) + 1.0 &&
          static_cast<double>(static_cast<T>(*stored)) == *stored) {
        active = compare = true;
        value = static_cast<T>(*stored);
      }
    } else {
      active = true;
      has_value = stored.has_value();
      value = has_value ? static_cast<T>(*stored) : T{0};
      through_float32 = missing.compares_as_float32();
      compare = has_value || through_float32;
    }
  }
  bool operator()(T x) const {
    if constexpr (std::is_integral_v<T>) {
      return x == value;
    } else {
      return !(x - x == 0) || (has_value && x == value) ||
             (through_float32 && missing_(static_cast<double>(x)));
    }
  }
  const MissingSamples& missing_;
  bool active = false;   // whether any sample of this type can be odd
  bool compare = false;  // whether the samples must be compared with a value
  bool has_value = false;
  bool through_float32 = false;
  T value{};
};

// 1 for a sample the careful path must see: the common tests written for
// the vectoriser (`value` NaN when no value is declared).
template <typename T>
inline unsigned char OddBit(T x, T value) {
  if constexpr (std::is_integral_v<T>) {
    return static_cast<unsigned char>(x == value);
  } else {
    const T d = x - x;  // NaN for NaN and infinities
    return static_cast<unsigned char>((d != d) | (x == value));
  }
}

template <typename T>
T TestValue(const OddTest<T>& test) {
  if constexpr (std::is_integral_v<T>) {
    return test.value;
  } else {
    return test.has_value ? test.value : std::numeric_limits<T>::quiet_NaN();
  }
}

// Whether any of `count` contiguous samples is odd.
template <typename T>
bool AnyOdd(const T* x, std::size_t count, const OddTest<T>& test) {
  if (!test.active) return false;
  if (test.through_float32) {
    return std::any_of(x, x + count, [&](T v) { return test(v); });
  }
  const T value = TestValue(test);
  unsigned char any = 0;
  for (std::size_t j = 0; j < count; ++j) any |= OddBit(x[j], value);
  return any != 0;
}

// Marks in `odd` the spectra with an odd sample among columns
// [first, end) (sample j of spectrum p at in[(j - base) * stride + p]);
// true when any is.
template <typename T>
bool MarkOdd(const T* in, std::size_t base, std::size_t first, std::size_t end, std::size_t stride,
             std::size_t count, const OddTest<T>& test, unsigned char* odd) {
  std::fill(odd, odd + count, 0);
  if (!test.active) return false;
  const T value = TestValue(test);
  for (std::size_t j = first; j < end; ++j) {
    const T* row = in + (j - base) * stride;
    if (test.through_float32) {
      for (std::size_t p = 0; p < count; ++p) odd[p] |= test(row[p]) ? 1 : 0;
    } else {
      for (std::size_t p = 0; p < count; ++p) odd[p] |= OddBit(row[p], value);
    }
  }
  return std::any_of(odd, odd + count, [](unsigned char c) { return c != 0; });
}

// One band's dense run over `count` spectra: out[p * spectrum_stride] =
// sum over k of weights[k] * in[k * stride + p], products added in order.
template <typename T>
inline __attribute__((always_inline)) void DenseRunBody(const T* in, std::size_t stride,
                                                        const double* weights, std::size_t length,
                                                        std::size_t count, double* out,
                                                        std::size_t spectrum_stride) {
  // Vector types of the compiler: the loop's shape is fixed whatever the
  // optimiser would make of plain arrays (at -O3 it turned the lanes inside
  // out).
  std::size_t p = 0;
  for (; p + kLanes <= count; p += kLanes) {
    Quad sum0 = {}, sum1 = {}, sum2 = {}, sum3 = {};
    const T* x = in + p;
    for (std::size_t k = 0; k < length; ++k, x += stride) {
      const double w = weights[k];
      Quad v0, v1, v2, v3;
      LoadQuad(x, v0);
      LoadQuad(x + kQuad, v1);
      LoadQuad(x + 2 * kQuad, v2);
      LoadQuad(x + 3 * kQuad, v3);
      sum0 += w * v0;
      sum1 += w * v1;
      sum2 += w * v2;
      sum3 += w * v3;
    }
    for (std::size_t l = 0; l < kQuad; ++l) {
      out[(p + l) * spectrum_stride] = sum0[l];
      out[(p + kQuad + l) * spectrum_stride] = sum1[l];
      out[(p + 2 * kQuad + l) * spectrum_stride] = sum2[l];
      out[(p + 3 * kQuad + l) * spectrum_stride] = sum3[l];
    }
  }
  for (; p < count; ++p) {
    double sum = 0;
    const T* x = in + p;
    for (std::size_t k = 0; k < length; ++k, x += stride)
      sum += weights[k] * static_cast<double>(*x);
    out[p * spectrum_stride] = sum;
  }
}

template <typename T>
void DenseRunPlain(const T* in, std::size_t stride, const double* weights, std::size_t length,
                   std::size_t count, double* out, std::size_t spectrum_stride) {
  DenseRunBody(in, stride, weights, length, count, out, spectrum_stride);
}

#if defined(VARNHOLT_VECTOR_DISPATCH)
// The same loop built for AVX2, without FMA: a fused multiply-add rounds
// once where the plain build rounds twice, and the two must agree.
template <typename T>
__attribute__((target("avx2"))) void DenseRunAvx2(const T* in, std::size_t stride,
                                                  const double* weights, std::size_t length,
                                                  std::size_t count, double* out,
                                                  std::size_t spectrum_stride) {
  DenseRunBody(in, stride, weights, length, count, out, spectrum_stride);
}
#endif

template <typename T>
void DenseRun(const T* in, std::size_t stride, const double* weights, std::size_t length,
              std::size_t count, double* out, std::size_t spectrum_stride) {
#if defined(VARNHOLT_VECTOR_DISPATCH)
  if (BestVectorSet() == VectorSet::kAvx2) {
    DenseRunAvx2(in, stride, weights, length, count, out, spectrum_stride);
    return;
  }
#endif
  DenseRunPlain(in, stride, weights, length, count, out, spectrum_stride);
}

}  // namespace

void ResampleMatrix::MakeRuns() {
  const std::size_t bands = TargetCount();
  run_first_.assign(bands, 0);
  run_offset_.assign(1, 0);
  run_weights_.clear();
  span_begin_ = source_count_;
  span_end_ = 0;
  for (std::size_t b = 0; b < bands; ++b) {
    const std::size_t begin = rows_[b];
    const std::size_t end = rows_[b + 1];
    if (begin < end) {
      const auto [low, high] =
          std::minmax_element(columns_.begin() + static_cast<std::ptrdiff_t>(begin),
                              columns_.begin() + static_cast<std::ptrdiff_t>(end));
      run_first_[b] = *low;
      const std::size_t at = run_weights_.size();
      run_weights_.resize(at + (*high - *low + 1), 0.0);
      for (std::size_t i = begin; i < end; ++i) run_weights_[at + columns_[i] - *low] = weights_[i];
      span_begin_ = std::min<std::size_t>(span_begin_, *low);
      span_end_ = std::max<std::size_t>(span_end_, std::size_t{*high} + 1);
    }
    run_offset_.push_back(run_weights_.size());
  }
  if (span_begin_ > span_end_) span_begin_ = span_end_ = 0;
}

template <typename T>
void ResampleMatrix::ApplyColumns(const T* in, std::size_t base, std::size_t stride,
                                  std::size_t count, double* out, std::size_t band_stride,
                                  std::size_t spectrum_stride, const MissingSamples& is_missing,
                                  const unsigned char* marks) const {
  const std::size_t bands = TargetCount();
  const OddTest<T> odd_test(is_missing);
  unsigned char odd[kChunk];
  for (std::size_t p0 = 0; p0 < count; p0 += kChunk) {
    const std::size_t n = std::min(kChunk, count - p0);
    // Declared values are looked for in the samples; a sample that is not
    // finite shows in the values it makes (its product with any weight,
    // zero too, is not finite), which are looked at after.
    if (marks != nullptr) {
      std::copy(marks + p0, marks + p0 + n, odd);
    } else if (odd_test.compare) {
      MarkOdd(in + p0, base, span_begin_, span_end_, stride, n, odd_test, odd);
    } else {
      std::fill(odd, odd + n, 0);
    }
    for (std::size_t b = 0; b < bands; ++b) {
      double* o = out + b * band_stride + p0 * spectrum_stride;
      const std::size_t length = run_offset_[b + 1] - run_offset_[b];
      if (length == 0) {
        for (std::size_t p = 0; p < n; ++p) o[p * spectrum_stride] = kNaN;
        continue;
      }
      DenseRun(in + (run_first_[b] - base) * stride + p0, stride,
               run_weights_.data() + run_offset_[b], length, n, o, spectrum_stride);
      if constexpr (!std::is_integral_v<T>) {
        for (std::size_t p = 0; p < n; ++p) {
          const double v = o[p * spectrum_stride];
          odd[p] |= static_cast<unsigned char>(!(v - v == 0));
        }
      }
    }
    // The careful way: a band whose run has an odd sample is summed over its
    // good samples and renormalised, or missing; the others keep the fast
    // path's value, which summed the same products in the same order.
    for (std::size_t p = 0; p < n; ++p) {
      if (!odd[p]) continue;
      const T* x = in + p0 + p;
      auto at = [&](std::size_t j) { return x[(j - base) * stride]; };
      for (std::size_t b = 0; b < bands; ++b) {
        const std::size_t length = run_offset_[b + 1] - run_offset_[b];
        if (length == 0) continue;
        bool clean = true;
        for (std::size_t k = 0; k < length && clean; ++k) {
          clean = !odd_test(at(run_first_[b] + k));
        }
        if (clean) continue;
        double sum = 0;
        double good = 0;
        for (std::size_t i = rows_[b]; i < rows_[b + 1]; ++i) {
          const double v = static_cast<double>(at(columns_[i]));
          if (is_missing(v)) continue;
          sum += raw_[i] * v;
          good += raw_[i];
        }
        out[b * band_stride + (p0 + p) * spectrum_stride] =
            good >= half_[b] && good > 0 ? sum / good : kNaN;
      }
    }
  }
}

template <typename T>
void ResampleMatrix::ApplyBandMajor(const T* in, std::size_t stride, std::size_t count, double* out,
                                    std::size_t band_stride, std::size_t spectrum_stride,
                                    const MissingSamples& is_missing) const {
  ApplyColumns(in, 0, stride, count, out, band_stride, spectrum_stride, is_missing, nullptr);
}

template <typename T>
void ResampleMatrix::ApplyPixelMajor(const T* in, std::size_t count, double* out,
                                     std::size_t band_stride, std::size_t spectrum_stride,
                                     const MissingSamples& is_missing) const {
  const std::size_t n = source_count_;
  const std::size_t span = span_end_ - span_begin_;
  std::vector<T> block(span * kBlock);
  const OddTest<T> odd_test(is_missing);
  unsigned char odd[kBlock] = {};
  for (std::size_t p0 = 0; p0 < count; p0 += kBlock) {
    const std::size_t m = std::min(kBlock, count - p0);
    const T* x = in + p0 * n + span_begin_;
    for (std::size_t p = 0; p < m && odd_test.compare; ++p) {
      odd[p] = AnyOdd(x + p * n, span, odd_test) ? 1 : 0;
    }
    // Down the columns: the block's rows are read side by side, and its
    // columns written whole.
    for (std::size_t j = 0; j < span; ++j) {
      for (std::size_t p = 0; p < m; ++p) block[j * kBlock + p] = x[p * n + j];
    }
    ApplyColumns(block.data(), span_begin_, kBlock, m, out + p0 * spectrum_stride, band_stride,
                 spectrum_stride, is_missing, odd);
  }
}

#define VARNHOLT_RESAMPLE_TYPE(T)                                                                  \
  template void ResampleMatrix::ApplyPixelMajor<T>(const T*, std::size_t, double*, std::size_t,    \
                                                   std::size_t, const MissingSamples&) const;      \
  template void ResampleMatrix::ApplyBandMajor<T>(const T*, std::size_t, std::size_t, double*,     \
                                                  std::size_t, std::size_t, const MissingSamples&) \
      const;
VARNHOLT_RESAMPLE_TYPE(std::uint8_t)
VARNHOLT_RESAMPLE_TYPE(std::int16_t)
VARNHOLT_RESAMPLE_TYPE(std::int32_t)
VARNHOLT_RESAMPLE_TYPE(float)
VARNHOLT_RESAMPLE_TYPE(double)
VARNHOLT_RESAMPLE_TYPE(std::uint16_t)
VARNHOLT_RESAMPLE_TYPE(std::uint32_t)
VARNHOLT_RESAMPLE_TYPE(std::int64_t)
VARNHOLT_RESAMPLE_TYPE(std::uint64_t)
#undef VARNHOLT_RESAMPLE_TYPE

}  // namespace varnholt
