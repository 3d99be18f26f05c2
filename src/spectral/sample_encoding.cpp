#include "spectral/sample_encoding.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "spectral/sample_conversion.h"

namespace varnholt {
namespace {

template <typename Sample>
bool Holds(double value) {
  if constexpr (std::is_floating_point_v<Sample>) {
    if (sizeof(Sample) == sizeof(double) || !std::isfinite(value)) return true;
    return std::isfinite(static_cast<float>(value));
  } else {
    if (!std::isfinite(value) || std::trunc(value) != value) return false;
    // The lowest value of a signed type and the bound one past the highest
    // are powers of two, exact as doubles; the highest itself may not be.
    constexpr double kLowest = static_cast<double>(std::numeric_limits<Sample>::min());
    constexpr double kPastHighest =
        2.0 * static_cast<double>(std::numeric_limits<Sample>::max() / 2 + 1);
    return value >= kLowest && value < kPastHighest;
  }
}

template <typename Sample>
void Encode(const double* values, std::size_t count, bool reverse, unsigned char* out) {
  for (std::size_t i = 0; i < count; ++i, out += sizeof(Sample)) {
    const Sample sample = static_cast<Sample>(values[i]);
    std::memcpy(out, &sample, sizeof(Sample));
    if (reverse) ReverseBytes(out, sizeof(Sample));
  }
}

// Calls `fn` with a value of the C type that stores `data_type`; false for a
// code without one.
template <typename Fn>
bool WithSampleType(std::int32_t data_type, Fn&& fn) {
  switch (data_type) {
    case 1:
      return fn(std::uint8_t{}), true;
    case 2:
      return fn(std::int16_t{}), true;
    case 3:
      return fn(std::int32_t{}), true;
    case 4:
      return fn(float{}), true;
    case 5:
      return fn(double{}), true;
    case 12:
      return fn(std::uint16_t{}), true;
    case 13:
      return fn(std::uint32_t{}), true;
    case 14:
      return fn(std::int64_t{}), true;
    case 15:
      return fn(std::uint64_t{}), true;
    default:
      return false;
  }
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr std::uint8_t kHostByteOrder = 1;
#else
constexpr std::uint8_t kHostByteOrder = 0;
#endif

}  // namespace

bool SampleHolds(std::int32_t data_type, double value) {
  bool holds = false;
  WithSampleType(data_type, [&](auto sample) { holds = Holds<decltype(sample)>(value); });
  return holds;
}

bool EncodeSamples(const double* values, std::size_t count, std::int32_t data_type,
                   std::uint8_t byte_order, unsigned char* out) {
  // Any byte order other than 1 reads as little endian, so it is written so.
  const bool reverse = (byte_order == 1 ? 1 : 0) != kHostByteOrder;
  return WithSampleType(data_type, [&](auto sample) {
    using Sample = decltype(sample);
    static_assert(sizeof(Sample) <= 8);
    Encode<Sample>(values, count, reverse, out);
  });
}

}  // namespace varnholt
