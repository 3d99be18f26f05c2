#include "header/number_forms.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace varnholt {
namespace {

constexpr int kSignificantDigits = 10;

// Drops the zeros that end the digits after a decimal point; the point stays.
std::string_view TrimFractionZeros(std::string_view digits) {
  if (digits.find('.') == std::string_view::npos) return digits;
  const std::size_t last = digits.find_last_not_of('0');
  return digits.substr(0, last + 1);
}

}  // namespace

void AppendDecimalForm(std::string& out, std::int32_t value) {
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

std::string DecimalForm(std::int32_t value) {
  std::string out;
  AppendDecimalForm(out, value);
  return out;
}

void AppendGeneralForm(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  if (value == 0.0) {  // negative zero too
    out += "0.";
    return;
  }
  // Rounding to ten digits first decides the notation: 9.9999999996 rounds
  // to 1.000000000e+01 and is then written in fixed notation as "10.".
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                              kSignificantDigits - 1);
  std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e_at = scientific.find('e');
  int exponent = 0;
  std::string_view exponent_text = scientific.substr(e_at + 1);
  const bool negative_exponent = exponent_text.front() == '-';
  exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  if (negative_exponent) exponent = -exponent;

  if (exponent >= -1 && exponent < kSignificantDigits) {
    result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                           kSignificantDigits - 1 - exponent);
    out +=
        TrimFractionZeros(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
    return;
  }
  out += TrimFractionZeros(scientific.substr(0, e_at));
  out += negative_exponent ? "e-" : "e+";
  const int magnitude = negative_exponent ? -exponent : exponent;
  if (magnitude < 100) out += '0';
  if (magnitude < 10) out += '0';
  AppendDecimalForm(out, magnitude);
}

std::string GeneralForm(double value) {
  std::string out;
  AppendGeneralForm(out, value);
  return out;
}

}  // namespace varnholt
