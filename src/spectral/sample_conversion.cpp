#include "spectral/sample_conversion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

#include "header/envi_codes.h"
#include "spectral/sample_types.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(VARNHOLT_VECTOR_DISPATCH)
#include <immintrin.h>
#endif

namespace varnholt {
namespace {

static_assert(sizeof(float) == 4 && sizeof(double) == 8, "ENVI floats are IEEE 754 binary32/64");

// The unsigned integer of a sample's width, which holds its bytes.
template <std::size_t Width>
using RawBits = std::conditional_t<
    Width == 1, std::uint8_t,
    std::conditional_t<Width == 2, std::uint16_t,
                       std::conditional_t<Width == 4, std::uint32_t, std::uint64_t>>>;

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
  RawBits<sizeof(Sample)> bits;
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
// vectorise the plain loop above for a few formats only (the benchmark of the
// conversion by vector set shows which), so the steps are written out. Each
// gives the same doubles as ReadSample; the samples that do not fill a step
// go through ReadSample. The lanes of a register follow memory order only on a
// little-endian host, which every SSE2 machine is.
static_assert(!kHostIsBigEndian);

inline __m128i Load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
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
// is what a direct conversion does. A signed high half is biased into
// 0 .. 2^32 - 1 by flipping its top bit; the bias 2^63 comes off with the
// offset. The high half's upper 32 bits are zero after the shift, so one
// exclusive or places it in 2^84 and flips that bit together.
template <bool kSigned>
struct Int64Halves {
  static constexpr long long kLowMask = 0xFFFFFFFF;
  static constexpr long long kLowBits = 0x4330000000000000;  // 2^52
  static constexpr long long kHighBits = kSigned ? 0x4530000080000000 : 0x4530000000000000;
  static constexpr double kOffset = kSigned ? 0x1p84 + 0x1p63 + 0x1p52 : 0x1p84 + 0x1p52;
};

template <bool kSigned>
inline __m128d Int64ToDouble(__m128i v) {
  using H = Int64Halves<kSigned>;
  const __m128d low = _mm_castsi128_pd(
      _mm_or_si128(_mm_and_si128(v, _mm_set1_epi64x(H::kLowMask)), _mm_set1_epi64x(H::kLowBits)));
  const __m128i high_bits = _mm_xor_si128(_mm_srli_epi64(v, 32), _mm_set1_epi64x(H::kHighBits));
  return _mm_add_pd(_mm_sub_pd(_mm_castsi128_pd(high_bits), _mm_set1_pd(H::kOffset)), low);
}

// Step<Sample>::Run(v, out) converts the 16 bytes of samples in v, each
// already in the host's byte order.
template <typename Sample>
struct Step;

template <>
struct Step<std::uint8_t> {
  static void Run(__m128i v, double* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i words[2] = {_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)};
    for (int w = 0; w < 2; ++w) {
      StoreInt32(_mm_unpacklo_epi16(words[w], zero), out + 8 * w);
      StoreInt32(_mm_unpackhi_epi16(words[w], zero), out + 8 * w + 4);
    }
  }
};

template <>
struct Step<std::int16_t> {
  static void Run(__m128i v, double* out) {
    // Sign-extend by placing each word in the high half and shifting back.
    StoreInt32(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16), out);
    StoreInt32(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16), out + 4);
  }
};

template <>
struct Step<std::uint16_t> {
  static void Run(__m128i v, double* out) {
    const __m128i zero = _mm_setzero_si128();
    StoreInt32(_mm_unpacklo_epi16(v, zero), out);
    StoreInt32(_mm_unpackhi_epi16(v, zero), out + 4);
  }
};

template <>
struct Step<std::int32_t> {
  static void Run(__m128i v, double* out) { StoreInt32(v, out); }
};

template <>
struct Step<std::uint32_t> {
  static void Run(__m128i v, double* out) {
    // Flip the sign bit to read it as a signed integer 2^31 lower, exactly.
    const __m128i biased = _mm_xor_si128(v, _mm_set1_epi32(INT32_MIN));
    const __m128d bias = _mm_set1_pd(2147483648.0);
    _mm_storeu_pd(out, _mm_add_pd(_mm_cvtepi32_pd(biased), bias));
    _mm_storeu_pd(
        out + 2,
        _mm_add_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(biased, _MM_SHUFFLE(3, 2, 3, 2))), bias));
  }
};

template <>
struct Step<float> {
  static void Run(__m128i v, double* out) {
    const __m128 floats = _mm_castsi128_ps(v);
    _mm_storeu_pd(out, _mm_cvtps_pd(floats));
    _mm_storeu_pd(out + 2, _mm_cvtps_pd(_mm_movehl_ps(floats, floats)));
  }
};

template <>
struct Step<double> {
  static void Run(__m128i v, double* out) { _mm_storeu_pd(out, _mm_castsi128_pd(v)); }
};

template <>
struct Step<std::int64_t> {
  static void Run(__m128i v, double* out) { _mm_storeu_pd(out, Int64ToDouble<true>(v)); }
};

template <>
struct Step<std::uint64_t> {
  static void Run(__m128i v, double* out) { _mm_storeu_pd(out, Int64ToDouble<false>(v)); }
};

template <typename Sample>
constexpr std::size_t kPerStep = 16 / sizeof(Sample);

template <typename Sample>
void ConvertInOrderWithSse2(const unsigned char* samples, std::size_t count, double* out) {
  std::size_t i = 0;
  for (; i + kPerStep<Sample> <= count; i += kPerStep<Sample>)
    Step<Sample>::Run(Load(samples + i * sizeof(Sample)), out + i);
  ConvertEach<Sample, false>(samples + i * sizeof(Sample), count - i, out + i);
}

// Byte reversal within 16-, 32- and 64-bit lanes with SSE2 alone: swap the
// bytes of each 16-bit word, then reverse the order of the words.
template <std::size_t Width>
inline __m128i ReverseWithSse2(__m128i v) {
  v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
  if constexpr (Width == 4) {
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
  } else if constexpr (Width == 8) {
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
  }
  return v;
}

template <typename Sample>
void ConvertReversedWithSse2(const unsigned char* samples, std::size_t count, double* out) {
  std::size_t i = 0;
  for (; i + kPerStep<Sample> <= count; i += kPerStep<Sample>)
    Step<Sample>::Run(ReverseWithSse2<sizeof(Sample)>(Load(samples + i * sizeof(Sample))), out + i);
  ConvertEach<Sample, true>(samples + i * sizeof(Sample), count - i, out + i);
}

#if defined(VARNHOLT_VECTOR_DISPATCH)
// The byte shuffle (pshufb) that reverses every sample of `Width` bytes in a
// 16-byte lane: result byte j comes from byte j / Width * Width + Width - 1 -
// j % Width. One instruction, where SSE2 alone needs five.
template <std::size_t Width>
__attribute__((target("ssse3"))) inline __m128i ReversalOrder() {
  alignas(16) unsigned char order[16];
  for (std::size_t j = 0; j < 16; ++j) {
    order[j] = static_cast<unsigned char>(j / Width * Width + Width - 1 - j % Width);
  }
  return _mm_load_si128(reinterpret_cast<const __m128i*>(order));
}

template <typename Sample>
__attribute__((target("ssse3"))) void ConvertReversedWithSsse3(const unsigned char* samples,
                                                               std::size_t count, double* out) {
  const __m128i order = ReversalOrder<sizeof(Sample)>();
  std::size_t i = 0;
  for (; i + kPerStep<Sample> <= count; i += kPerStep<Sample>)
    Step<Sample>::Run(_mm_shuffle_epi8(Load(samples + i * sizeof(Sample)), order), out + i);
  ConvertEach<Sample, true>(samples + i * sizeof(Sample), count - i, out + i);
}

// The 8-byte formats four samples a step: at 16 bytes a step these take
// twice the instructions per output byte of the narrower formats, and only
// the wider step keeps them at memory speed (the conversion benchmark).
template <typename Sample, bool kReverse>
__attribute__((target("avx2"))) void ConvertWideWithAvx2(const unsigned char* samples,
                                                         std::size_t count, double* out) {
  static_assert(sizeof(Sample) == 8);
  const __m256i order = _mm256_broadcastsi128_si256(ReversalOrder<8>());
  constexpr bool kSigned = std::is_same_v<Sample, std::int64_t>;
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + i * 8));
    if constexpr (kReverse) v = _mm256_shuffle_epi8(v, order);
    if constexpr (std::is_same_v<Sample, double>) {
      _mm256_storeu_pd(out + i, _mm256_castsi256_pd(v));
    } else {
      // Int64ToDouble, four lanes wide.
      using H = Int64Halves<kSigned>;
      const __m256d low = _mm256_castsi256_pd(_mm256_or_si256(
          _mm256_and_si256(v, _mm256_set1_epi64x(H::kLowMask)), _mm256_set1_epi64x(H::kLowBits)));
      const __m256i high =
          _mm256_xor_si256(_mm256_srli_epi64(v, 32), _mm256_set1_epi64x(H::kHighBits));
      _mm256_storeu_pd(
          out + i,
          _mm256_add_pd(_mm256_sub_pd(_mm256_castsi256_pd(high), _mm256_set1_pd(H::kOffset)), low));
    }
  }
  ConvertEach<Sample, kReverse>(samples + i * 8, count - i, out + i);
}
#endif
#endif

// The samples converted with the widest of the ways that `set` allows; the
// plain ReadSample loop is the measure they all agree with.
template <typename Sample, bool kReverse>
void ConvertRun(const unsigned char* samples, std::size_t count, double* out, VectorSet set) {
  constexpr bool kReversed = kReverse && sizeof(Sample) > 1;
  if constexpr (std::is_same_v<Sample, double> && !kReversed) {
    std::memcpy(out, samples, count * sizeof(double));
    return;
  }
#if defined(VARNHOLT_VECTOR_DISPATCH)
  if constexpr (sizeof(Sample) == 8) {
    if (set >= VectorSet::kAvx2) return ConvertWideWithAvx2<Sample, kReversed>(samples, count, out);
  }
  if constexpr (kReversed) {
    if (set >= VectorSet::kSsse3) return ConvertReversedWithSsse3<Sample>(samples, count, out);
  }
#endif
#if defined(__SSE2__)
  if (set >= VectorSet::kSse2) {
    if constexpr (kReversed) return ConvertReversedWithSse2<Sample>(samples, count, out);
    return ConvertInOrderWithSse2<Sample>(samples, count, out);
  }
#endif
  (void)set;
  ConvertEach<Sample, kReversed>(samples, count, out);
}

// The ENVI data type codes the library converts, each with the conversions
// of its C type.
constexpr auto kSampleFormats = std::apply(
    [](auto... stored) {
      return std::array<SampleFormat, sizeof...(stored)>{SampleFormat{
          stored.code, static_cast<std::int32_t>(sizeof(typename decltype(stored)::Sample)),
          &ConvertRun<typename decltype(stored)::Sample, kHostIsBigEndian>,
          &ConvertRun<typename decltype(stored)::Sample, !kHostIsBigEndian>}...};
    },
    ConvertedSampleTypes{});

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
                    std::size_t count, double* out, VectorSet set) {
  const SampleFormat* format = FindSampleFormat(data_type);
  if (format == nullptr) return false;
  if (count == 0) return true;  // `samples` may then be null
  const ConvertSamplesFn convert =
      IsBigEndian(byte_order) ? format->from_big_endian : format->from_little_endian;
  convert(static_cast<const unsigned char*>(samples), count, out, set);
  return true;
}

}  // namespace varnholt
