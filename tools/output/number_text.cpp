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
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string_view WithoutPlus(std::string_view text) {
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  return text;
}

}  // namespace

std::string FormatNumber(double value) {
  return Shortest(value);
}

std::string FormatSample(double value, std::int32_t data_type) {
  constexpr std::int32_t kFloat32 = 4;
  return data_type == kFloat32 ? Shortest(static_cast<float>(value)) : Shortest(value);
}

std::optional<std::int64_t> ParseWholeInteger(std::string_view text) {
  text = WithoutPlus(text);
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
    return std::nullopt;
  return value;
}

std::optional<double> ParseWholeReal(std::string_view text) {
  text = WithoutPlus(text);
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace varnholt::tool
