#ifndef VARNHOLT_SRC_SPECTRAL_SAMPLE_TYPES_H
#define VARNHOLT_SRC_SPECTRAL_SAMPLE_TYPES_H

// The C type that holds one sample of each data type the library converts:
// the one place that pairs a code with a type, for the conversion to doubles
// and the encoding back.

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "header/envi_codes.h"

namespace varnholt {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
inline constexpr bool kHostIsBigEndian = true;
#else
inline constexpr bool kHostIsBigEndian = false;
#endif

namespace detail {
// Whether `code` is a type the library converts, `width` bytes wide. Written
// without comparing pointers, which the sanitizers' builds do not take as a
// constant expression.
constexpr bool ConvertsWithWidth(std::int32_t code, std::size_t width) {
  for (const DataType& type : kDataTypes) {
    if (type.code == code) return type.converted && static_cast<std::size_t>(type.width) == width;
  }
  return false;
}
}  // namespace detail

template <typename T, std::int32_t kCode>
struct StoredAs {
  using Sample = T;
  static constexpr std::int32_t code = kCode;
  static_assert(detail::ConvertsWithWidth(kCode, sizeof(T)));
};

using ConvertedSampleTypes =
    std::tuple<StoredAs<std::uint8_t, 1>, StoredAs<std::int16_t, 2>, StoredAs<std::int32_t, 3>,
               StoredAs<float, 4>, StoredAs<double, 5>, StoredAs<std::uint16_t, 12>,
               StoredAs<std::uint32_t, 13>, StoredAs<std::int64_t, 14>,
               StoredAs<std::uint64_t, 15>>;

namespace detail {
constexpr std::size_t CountConvertedDataTypes() {
  std::size_t count = 0;
  for (const DataType& type : kDataTypes) count += type.converted ? 1 : 0;
  return count;
}
}  // namespace detail
static_assert(detail::CountConvertedDataTypes() == std::tuple_size_v<ConvertedSampleTypes>);

// Calls `fn` with a value of the C type that stores `data_type`; false, with
// nothing called, for a code the library does not convert.
template <typename Fn>
bool WithSampleType(std::int32_t data_type, Fn&& fn) {
  return std::apply(
      [&](auto... stored) {
        return (
            (stored.code == data_type ? (fn(typename decltype(stored)::Sample{}), true) : false) ||
            ...);
      },
      ConvertedSampleTypes{});
}

}  // namespace varnholt

#endif  // VARNHOLT_SRC_SPECTRAL_SAMPLE_TYPES_H
