#include "spectral/sample_encoding.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "header/envi_codes.h"
#include "spectral/sample_conversion.h"
#include "spectral/sample_types.h"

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

}  // namespace

bool SampleHolds(std::int32_t data_type, double value) {
  bool holds = false;
  WithSampleType(data_type, [&](auto sample) { holds = Holds<decltype(sample)>(value); });
  return holds;
}

bool EncodeSamples(const double* values, std::size_t count, std::int32_t data_type,
                   std::uint8_t byte_order, unsigned char* out) {
  // Any byte order other than 1 reads as little endian, so it is written so.
  const bool reverse = IsBigEndian(byte_order) != kHostIsBigEndian;
  return WithSampleType(data_type, [&](auto sample) {
    using Sample = decltype(sample);
    static_assert(sizeof(Sample) <= 8);
    Encode<Sample>(values, count, reverse, out);
  });
}

}  // namespace varnholt
