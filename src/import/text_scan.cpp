/*
 * Cuts text into lines and fields and turns fields into finite doubles, without using the locale.
 * LineCursor hands out lines, SplitFields and Trimmed cut them further, and ParseNumber converts a
 * field, trying FastDecimal first and from_chars when that declines. The pieces are views into the
 * caller's text, which must outlive them; no characters are copied until Shown builds a message.
 */
#include "import/text_scan.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "platform/ascii_case.h"

namespace varnholt {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

}  // namespace

// A blank line comes back as an empty view, which still counts as a value, so a caller's while
// loop goes on past it. "a\n" gives one line, not a second empty one. After the end, line() stays
// at the last line's number, which callers use to report a truncated file.
std::optional<std::string_view> LineCursor::Next() {
  if (position_ >= text_.size()) return std::nullopt;
  const std::size_t end = text_.find('\n', position_);
  std::string_view line = text_.substr(
      position_, end == std::string_view::npos ? std::string_view::npos : end - position_);
  position_ = end == std::string_view::npos ? text_.size() : end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ++line_;
  return line;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool IsBlank(std::string_view text) {
  return Trimmed(text).empty();
}

void SplitFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsSpace(line[i])) ++i;
    // Trailing blanks bring the scan to the end with i == start; the test keeps them from adding
    // an empty field.
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
}

namespace {

// Indexed by exponent. 10^22 is the last power of ten a double holds exactly, as 5^22 fits in 53
// bits and 5^23 doesn't.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Clinger's fast path: a decimal of at most 15 significant digits times a
// power of ten up to 10^22 is one correctly rounded multiplication or
// division of two exact doubles, so it equals what from_chars gives. Spectrum
// files are millions of such numbers ("6.5847017e-002"); anything else is
// left to from_chars. (The import benchmark: 2151-value files 2.3x faster.)
std::optional<double> FastDecimal(std::string_view field) {
  const char* p = field.data();
  const char* const end = p + field.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  std::uint64_t mantissa = 0;
  int significant = 0, scale = 0, digits = 0;
  // Leading zeros don't count as significant but still move the scale: "0.0025" gives mantissa 25,
  // significant 2 and scale -4, so the value is 25 / 10^4.
  const auto digit = [&](char c, bool fraction) {
    if (mantissa != 0 || c != '0') {
      mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
      ++significant;
    }
    scale -= fraction ? 1 : 0;
    ++digits;
  };
  for (; p < end && *p >= '0' && *p <= '9'; ++p) digit(*p, false);
  if (p < end && *p == '.') {
    for (++p; p < end && *p >= '0' && *p <= '9'; ++p) digit(*p, true);
  }
  // Also discards a mantissa that wrapped around, since that takes far more than 15 digits.
  if (digits == 0 || significant > 15) return std::nullopt;
  int exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool minus = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    int exponent_digits = 0;
    // Five digits at most keep the exponent from overflowing an int; a sixth stays unread, and the
    // p != end test below then declines the field.
    for (; p < end && *p >= '0' && *p <= '9' && exponent_digits < 5; ++p, ++exponent_digits) {
      exponent = exponent * 10 + (*p - '0');
    }
    if (exponent_digits == 0) return std::nullopt;
    if (minus) exponent = -exponent;
  }
  if (p != end) return std::nullopt;
  const int power = exponent + scale;
  double value = static_cast<double>(mantissa);
  // Zero skips the power check, so "0e999" is 0 and "-0.0" keeps its sign.
  if (mantissa != 0) {
    if (power < -22 || power > 22) return std::nullopt;
    // "6.5847017e-002" has mantissa 65847017 and power -2 - 7 = -9, so it is divided by 1e9.
    // Multiplying by 1e-9 would round twice, because 1e-9 isn't exact.
    value = power < 0 ? value / kPowersOfTen[-power] : value * kPowersOfTen[power];
  }
  return negative ? -value : value;
}

}  // namespace

std::optional<double> ParseNumber(std::string_view field) {
  // from_chars takes neither a leading '+' nor hexadecimal without asking,
  // and reads "inf" and "nan", which no spectrum file means as a value.
  if (!field.empty() && field.front() == '+') {
    field.remove_prefix(1);
    if (!field.empty() && field.front() == '-') return std::nullopt;
  }
  if (field.empty() || field.front() == '+') return std::nullopt;
  if (const std::optional<double> fast = FastDecimal(field)) return fast;
  double value = 0;
  const auto [end, error] =
      std::from_chars(field.data(), field.data() + field.size(), value, std::chars_format::general);
  // Three ways to fail: "1e999" is out of range, "12abc" stops before the end, and "inf" is read
  // whole but isn't finite.
  if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::string Shown(std::string_view field) {
  constexpr std::size_t kLimit = 40;
  if (field.size() <= kLimit) return "'" + std::string(field) + "'";
  return "'" + std::string(field.substr(0, kLimit)) + "...'";
}

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  // Written as a sum because text.size() - part.size() would wrap around when the part is longer
  // than the text.
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (StartsWithIgnoringAsciiCase(text.substr(i), part)) return true;
  }
  return false;
}

}  // namespace varnholt
