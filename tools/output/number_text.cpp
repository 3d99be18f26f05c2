/*
 * Turns numbers into text through one template that spells NaN and the infinities itself and
 * leaves every finite value to std::to_chars.
 */
#include "output/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace varnholt::tool {
namespace {

template <typename Real>
std::string Shortest(Real value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char text[64];
  // With no precision given, to_chars picks the shortest digits for Real; a double needs 24
  // characters at most.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace

std::string FormatNumber(double value) {
  return Shortest(value);
}

std::string FormatSample(double value, std::int32_t data_type) {
  constexpr std::int32_t kFloat32 = 4;
  return data_type == kFloat32 ? Shortest(static_cast<float>(value)) : Shortest(value);
}

}  // namespace varnholt::tool
