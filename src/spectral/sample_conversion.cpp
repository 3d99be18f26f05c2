#include "spectral/sample_conversion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnholt {
namespace {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool kHostIsBigEndian = true;
#else
constexpr bool kHostIsBigEndian = false;
#endif

static_assert(sizeof(float) == 4 && sizeof(double) == 8, "ENVI floats are IEEE 754 binary32/64");

template <std::size_t Width>
struct RawBits;
template <>
struct RawBits<1> {
  using type = std::uint8_t;
};
template <>
struct RawBits<2> {
  using type = std::uint16_t;
};
template <>
struct RawBits<4> {
  using type = std::uint32_t;
};
template <>
struct RawBits<8> {
  using type = std::uint64_t;
};

inline std::uint8_t Swapped(std::uint8_t bits) {
  return bits;
}
inline std::uint16_t Swapped(std::uint16_t bits) {
  return __builtin_bswap16(bits);
}
inline std::uint32_t Swapped(std::uint32_t bits) {
  return __builtin_bswap32(bits);
}
inline std::uint64_t Swapped(std::uint64_t bits) {
  return __builtin_bswap64(bits);
}

// One sample, the plain way. It is copied into a local before it is read: the
// buffer may be unaligned, and reading its bytes through a pointer of another
// type would be undefined. The bytes are reversed on that local copy only.
template <typename Sample, bool kReverse>
inline double ReadSample(const unsigned char* bytes) {
  typename RawBits<sizeof(Sample)>::type bits;
  std::memcpy(&bits, bytes, sizeof bits);
  if constexpr (kReverse) bits = Swapped(bits);
  Sample value;
  std::memcpy(&value, &bits, sizeof value);
  return static_cast<double>(value);
}

template <typename Sample, bool kReverse>
void ConvertEach(const unsigned char* samples, std::size_t count, double* out) {
  for (std::size_t i = 0; i < count; ++i)
    out[i] = ReadSample<Sample, kReverse>(samples + i * sizeof(Sample));
}

#if defined(__SSE2__)
// SSE2 (every x86-64) converts 16 bytes of samples per step. Compilers
// vectorise the plain loop above for some formats only, and not at all when
// the bytes must be reversed, so the steps are written out. Each gives the
// same doubles as ReadSample; the samples that do not fill a step go through
// ReadSample. The lanes of a register follow memory order only on a
// little-endian host, which every SSE2 machine is.
static_assert(!kHostIsBigEndian);

inline __m128i Load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Byte reversal within 16-, 32- and 64-bit lanes: swap the bytes of each
// 16-bit word, then reverse the order of the words.
inline __m128i SwapWordBytes(__m128i v) {
  return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}
inline __m128i Reverse32(__m128i v) {
  v = SwapWordBytes(v);
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
  return _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
}
inline __m128i Reverse64(__m128i v) {
  v = SwapWordBytes(v);
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
  return _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
}

// Four signed 32-bit integers to four doubles (exact).
inline void StoreInt32(__m128i v, double* out) {
  _mm_storeu_pd(out, _mm_cvtepi32_pd(v));
  _mm_storeu_pd(out + 2, _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 3, 2))));
}

// Two 64-bit integers to the nearest doubles. A double whose exponent puts
// its unit at bit 0 (2^52) or bit 32 (2^84) takes a 32-bit half of the
// integer as its mantissa bits exactly; subtracting the offsets is exact too,
// so the one rounding is in the final addition of high and low part, which
// is what a direct conversion does.
template <bool kSigned>
inline __m128d Int64ToDouble(__m128i v) {
  const __m128i low_mask = _mm_set1_epi64x(0xFFFFFFFF);
  const __m128d low = _mm_castsi128_pd(
      _mm_or_si128(_mm_and_si128(v, low_mask), _mm_set1_epi64x(0x4330000000000000)));  // 2^52 + low
  __m128i high_bits = _mm_srli_epi64(v, 32);
  double offset = 0x1p84 + 0x1p52;
  if constexpr (kSigned) {
    // Bias the signed high half into 0 .. 2^32 - 1; the bias 2^63 comes off
    // again with the offset.
    high_bits = _mm_xor_si128(high_bits, _mm_set1_epi64x(0x80000000));
    offset = 0x1p84 + 0x1p63 + 0x1p52;
  }
  const __m128d high =
      _mm_castsi128_pd(_mm_or_si128(high_bits, _mm_set1_epi64x(0x4530000000000000)));
  return _mm_add_pd(_mm_sub_pd(high, _mm_set1_pd(offset)), low);
}

template <bool kReverse>
inline __m128i LoadOrdered32(const unsigned char* p) {
  return kReverse ? Reverse32(Load(p)) : Load(p);
}
template <bool kReverse>
inline __m128i LoadOrdered64(const unsigned char* p) {
  return kReverse ? Reverse64(Load(p)) : Load(p);
}

// Step<Sample, kReverse>(p, out) converts the 16 bytes at p.
template <typename Sample, bool kReverse>
struct Step;

template <bool kReverse>
struct Step<std::uint8_t, kReverse> {
  static void Run(const unsigned char* p, double* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = Load(p);
    const __m128i words[2] = {_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)};
    for (int w = 0; w < 2; ++w) {
      StoreInt32(_mm_unpacklo_epi16(words[w], zero), out + 8 * w);
      StoreInt32(_mm_unpackhi_epi16(words[w], zero), out + 8 * w + 4);
    }
  }
};

template <typename Sample, bool kReverse>
inline void Run16(const unsigned char* p, double* out) {
  __m128i v = Load(p);
  if constexpr (kReverse) v = SwapWordBytes(v);
  if constexpr (std::is_signed_v<Sample>) {
    // Sign-extend by placing each word in the high half and shifting back.
    StoreInt32(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16), out);
    StoreInt32(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16), out + 4);
  } else {
    const __m128i zero = _mm_setzero_si128();
    StoreInt32(_mm_unpacklo_epi16(v, zero), out);
    StoreInt32(_mm_unpackhi_epi16(v, zero), out + 4);
  }
}
template <bool kReverse>
struct Step<std::int16_t, kReverse> {
  static void Run(const unsigned char* p, double* out) { Run16<std::int16_t, kReverse>(p, out); }
};
template <bool kReverse>
struct Step<std::uint16_t, kReverse> {
  static void Run(const unsigned char* p, double* out) { Run16<std::uint16_t, kReverse>(p, out); }
};

template <bool kReverse>
struct Step<std::int32_t, kReverse> {
  static void Run(const unsigned char* p, double* out) {
    StoreInt32(LoadOrdered32<kReverse>(p), out);
  }
};

template <bool kReverse>
struct Step<std::uint32_t, kReverse> {
  static void Run(const unsigned char* p, double* out) {
    // Flip the sign bit to read it as a signed integer 2^31 lower, exactly.
    const __m128i biased = _mm_xor_si128(LoadOrdered32<kReverse>(p), _mm_set1_epi32(INT32_MIN));
    const __m128d bias = _mm_set1_pd(2147483648.0);
    _mm_storeu_pd(out, _mm_add_pd(_mm_cvtepi32_pd(biased), bias));
    _mm_storeu_pd(
        out + 2,
        _mm_add_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(biased, _MM_SHUFFLE(3, 2, 3, 2))), bias));
  }
};

template <bool kReverse>
struct Step<float, kReverse> {
  static void Run(const unsigned char* p, double* out) {
    const __m128 v = _mm_castsi128_ps(LoadOrdered32<kReverse>(p));
    _mm_storeu_pd(out, _mm_cvtps_pd(v));
    _mm_storeu_pd(out + 2, _mm_cvtps_pd(_mm_movehl_ps(v, v)));
  }
};

template <bool kReverse>
struct Step<double, kReverse> {
  static void Run(const unsigned char* p, double* out) {
    _mm_storeu_pd(out, _mm_castsi128_pd(LoadOrdered64<kReverse>(p)));
  }
};

template <bool kReverse>
struct Step<std::int64_t, kReverse> {
  static void Run(const unsigned char* p, double* out) {
    _mm_storeu_pd(out, Int64ToDouble<true>(LoadOrdered64<kReverse>(p)));
  }
};

template <bool kReverse>
struct Step<std::uint64_t, kReverse> {
  static void Run(const unsigned char* p, double* out) {
    _mm_storeu_pd(out, Int64ToDouble<false>(LoadOrdered64<kReverse>(p)));
  }
};

template <typename Sample, bool kReverse>
void ConvertRun(const unsigned char* samples, std::size_t count, double* out) {
  constexpr std::size_t kPerStep = 16 / sizeof(Sample);
  std::size_t i = 0;
  if constexpr (std::is_same_v<Sample, double> && !kReverse) {
    std::memcpy(out, samples, count * sizeof(double));
    i = count;
  }
  for (; i + kPerStep <= count; i += kPerStep)
    Step<Sample, kReverse>::Run(samples + i * sizeof(Sample), out + i);
  ConvertEach<Sample, kReverse>(samples + i * sizeof(Sample), count - i, out + i);
}
#else
template <typename Sample, bool kReverse>
void ConvertRun(const unsigned char* samples, std::size_t count, double* out) {
  ConvertEach<Sample, kReverse>(samples, count, out);
}
#endif

template <typename Sample>
constexpr SampleFormat Format(std::int32_t data_type) {
  return {data_type, static_cast<std::int32_t>(sizeof(Sample)),
          &ConvertRun<Sample, kHostIsBigEndian>, &ConvertRun<Sample, !kHostIsBigEndian>};
}

// The ENVI data type codes the library converts. 6 and 9 (complex), 7 and 8
// (unused), 10 and 11 are deliberately absent.
constexpr std::array<SampleFormat, 9> kSampleFormats = {
    Format<std::uint8_t>(1),   Format<std::int16_t>(2),  Format<std::int32_t>(3),
    Format<float>(4),          Format<double>(5),        Format<std::uint16_t>(12),
    Format<std::uint32_t>(13), Format<std::int64_t>(14), Format<std::uint64_t>(15),
};

}  // namespace

void ReverseBytes(void* bytes, std::int32_t count) {
  auto* p = static_cast<unsigned char*>(bytes);
  for (std::int32_t i = 0; i < count / 2; ++i) std::swap(p[i], p[count - 1 - i]);
}

const SampleFormat* FindSampleFormat(std::int32_t data_type) {
  const auto row = std::find_if(kSampleFormats.begin(), kSampleFormats.end(),
                                [&](const SampleFormat& f) { return f.data_type == data_type; });
  return row == kSampleFormats.end() ? nullptr : &*row;
}

std::int32_t SampleWidth(std::int32_t data_type) {
  const SampleFormat* format = FindSampleFormat(data_type);
  return format == nullptr ? 0 : format->width;
}

bool ConvertSamples(const void* samples, std::int32_t data_type, std::uint8_t byte_order,
                    std::size_t count, double* out) {
  const SampleFormat* format = FindSampleFormat(data_type);
  if (format == nullptr) return false;
  if (count == 0) return true;  // `samples` may then be null
  const ConvertSamplesFn convert =
      byte_order == 1 ? format->from_big_endian : format->from_little_endian;
  convert(static_cast<const unsigned char*>(samples), count, out);
  return true;
}

}  // namespace varnholt
