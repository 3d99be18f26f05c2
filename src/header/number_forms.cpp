#include "header/number_forms.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace varnholt {
namespace {

std::string_view WithoutPlus(std::string_view text) {
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  return text;
}

constexpr int kSignificantDigits = 10;

}  // namespace

char* WriteDecimalForm(char* out, std::int32_t value) {
  return std::to_chars(out, out + kMaxDecimalForm, value).ptr;
}

void AppendDecimalForm(std::string& out, std::int32_t value) {
  char buffer[kMaxDecimalForm];
  out.append(buffer, WriteDecimalForm(buffer, value));
}

std::string DecimalForm(std::int32_t value) {
  std::string out;
  AppendDecimalForm(out, value);
  return out;
}

namespace {

// 10^0 to 10^10, all exact doubles.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};

// The five digits of `half` (below 10^5) at `out`, most significant first:
// a digit on its own, then two pairs.
inline void WriteFiveDigits(std::uint32_t half, char* out) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const std::uint32_t low_pairs = half % 10000;
  out[0] = static_cast<char>('0' + half / 10000);
  const std::size_t second = (low_pairs / 100) * 2;
  const std::size_t third = (low_pairs % 100) * 2;
  out[1] = kPairs[second];
  out[2] = kPairs[second + 1];
  out[3] = kPairs[third];
  out[4] = kPairs[third + 1];
}

// The ten digits of `rounded` (below 10^10), most significant first. The two
// halves are independent, so their divisions do not wait on one another.
void WriteTenDigits(std::uint64_t rounded, char (&digits)[kSignificantDigits]) {
  WriteFiveDigits(static_cast<std::uint32_t>(rounded / 100000), digits);
  WriteFiveDigits(static_cast<std::uint32_t>(rounded % 100000), digits + 5);
}

// Tuned: TenDigitsByConversion alone makes the rewrite miss 3x the read (bench: plain_ten_digits).
// For 0.1 <= value < 10^10, where most header values lie: scaling by an
// exact power of ten to ten integer digits errs by at most 10^10 * 2^-53,
// about 1.1e-6, so wherever the scaled value is not within 1e-5 of a half
// its rounding is the rounding of the exact value. False otherwise.
bool TenDigitsByScaling(double value, char (&digits)[kSignificantDigits], int& exponent) {
#if defined(VARNHOLT_PLAIN_TEN_DIGITS)
  return false;  // the benchmark's build that measures the plain way
#endif
  if (!(value >= 0.1 && value < 1e10)) return false;
  int e = -1;
  while (e < 9 && value >= kPowersOfTen[e + 1]) ++e;
  const double scaled = e == -1 ? value * 1e10 : value * kPowersOfTen[9 - e];
  const auto whole = static_cast<std::uint64_t>(scaled);        // scaled is positive
  const double fraction = scaled - static_cast<double>(whole);  // exact: scaled < 2^34
  if (std::fabs(fraction - 0.5) < 1e-5) return false;
  std::uint64_t rounded = whole + (fraction > 0.5 ? 1 : 0);
  if (rounded == 10000000000u) {  // 9.9999999996 -> 1.000000000e+01
    rounded = 1000000000u;
    ++e;
  }
  WriteTenDigits(rounded, digits);
  exponent = e;
  return true;
}

// Any positive finite value: the standard library rounds it to ten
// significant digits correctly.
void TenDigitsByConversion(double value, char (&digits)[kSignificantDigits], int& exponent) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::scientific, kSignificantDigits - 1);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  // "d.ddddddddde[+-]XX": the first digit, the nine after the point, the exponent.
  digits[0] = text[0];
  text.copy(digits + 1, kSignificantDigits - 1, 2);
  const std::string_view exponent_text = text.substr(kSignificantDigits + 2);
  std::from_chars(exponent_text.data() + 1, exponent_text.data() + exponent_text.size(), exponent);
  if (exponent_text.front() == '-') exponent = -exponent;
}

// Copies the digits up to the last one that is not zero; returns the end.
char* CopyWithoutTrailingZeros(const char* first, const char* last, char* out) {
  while (last != first && last[-1] == '0') --last;
  while (first != last) *out++ = *first++;
  return out;
}

}  // namespace

char* WriteGeneralForm(char* p, double value) {
  const auto put = [&](std::string_view text) {
    for (const char c : text) *p++ = c;
    return p;
  };
  if (std::isnan(value)) return put("nan");
  if (std::isinf(value)) return put(value < 0 ? "-inf" : "inf");
  if (value == 0.0) return put("0.");  // negative zero too
  // Rounding to ten digits first decides the notation: 9.9999999996 rounds
  // to 1.000000000e+01 and is then written in fixed notation as "10.".
  char digits[kSignificantDigits];
  int exponent = 0;
  const double magnitude = std::fabs(value);
  if (!TenDigitsByScaling(magnitude, digits, exponent)) {
    TenDigitsByConversion(magnitude, digits, exponent);
  }
  const char* const end = digits + kSignificantDigits;
  if (value < 0) *p++ = '-';
  if (exponent >= -1 && exponent < kSignificantDigits) {
    // Fixed notation with 9 - exponent digits after the point; with none
    // there is no point either.
    if (exponent == -1) {
      *p++ = '0';
      *p++ = '.';
      p = CopyWithoutTrailingZeros(digits, end, p);
    } else {
      const char* const point = digits + exponent + 1;
      for (const char* d = digits; d != point; ++d) *p++ = *d;
      if (point != end) {
        *p++ = '.';
        p = CopyWithoutTrailingZeros(point, end, p);
      }
    }
    return p;
  }
  *p++ = digits[0];
  *p++ = '.';
  p = CopyWithoutTrailingZeros(digits + 1, end, p);
  *p++ = 'e';
  *p++ = exponent < 0 ? '-' : '+';
  const int power = exponent < 0 ? -exponent : exponent;
  if (power < 100) *p++ = '0';
  if (power < 10) *p++ = '0';
  return std::to_chars(p, p + 3, power).ptr;
}

void AppendGeneralForm(std::string& out, double value) {
  char buffer[kMaxGeneralForm];
  out.append(buffer, WriteGeneralForm(buffer, value));
}

std::string GeneralForm(double value) {
  std::string out;
  AppendGeneralForm(out, value);
  return out;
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

}  // namespace varnholt
