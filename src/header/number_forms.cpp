#include "header/number_forms.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

namespace varnholt {
namespace {

constexpr int kSignificantDigits = 10;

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

namespace {

// The ten significant digits of a positive finite value, rounded as printf
// rounds, and the decimal exponent of the first one. A normal value whose
// shortest form that reads back has at most ten digits (most header values)
// takes those digits, which are cheaper to find: the exact binary value lies
// within 2^-53 of them, relatively, far less than half a unit in the tenth
// digit, so rounding it to ten digits gives them too. Subnormal values are
// too coarse for that and are rounded in full.
void TenDigits(double value, char (&digits)[kSignificantDigits], int& exponent) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  std::size_t e_at = text.find('e');
  const std::size_t count = e_at - (e_at > 1 ? 1 : 0);  // digits without the point
  if (count > static_cast<std::size_t>(kSignificantDigits) ||
      value < std::numeric_limits<double>::min()) {
    result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                           kSignificantDigits - 1);
    text = std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
    e_at = text.find('e');
  }
  std::size_t n = 0;
  for (std::size_t i = 0; i < e_at; ++i) {
    if (text[i] != '.') digits[n++] = text[i];
  }
  while (n < static_cast<std::size_t>(kSignificantDigits)) digits[n++] = '0';
  std::string_view exponent_text = text.substr(e_at + 1);
  const bool negative = exponent_text.front() == '-';
  exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  if (negative) exponent = -exponent;
}

// `digits` with the zeros that end them dropped.
std::string_view WithoutTrailingZeros(std::string_view digits) {
  const std::size_t last = digits.find_last_not_of('0');
  return digits.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

}  // namespace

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
  char digit_buffer[kSignificantDigits];
  int exponent = 0;
  TenDigits(std::fabs(value), digit_buffer, exponent);
  const std::string_view digits(digit_buffer, kSignificantDigits);
  if (value < 0) out += '-';
  if (exponent >= -1 && exponent < kSignificantDigits) {
    // Fixed notation with 9 - exponent digits after the point; with none
    // there is no point either.
    if (exponent == -1) {
      out += "0.";
      out += WithoutTrailingZeros(digits);
      return;
    }
    const auto integer_digits = static_cast<std::size_t>(exponent + 1);
    out += digits.substr(0, integer_digits);
    if (integer_digits == digits.size()) return;
    out += '.';
    out += WithoutTrailingZeros(digits.substr(integer_digits));
    return;
  }
  out += digits.front();
  out += '.';
  out += WithoutTrailingZeros(digits.substr(1));
  out += exponent < 0 ? "e-" : "e+";
  const int magnitude = exponent < 0 ? -exponent : exponent;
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
