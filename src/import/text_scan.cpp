#include "import/text_scan.h"

#include <charconv>
#include <cmath>

#include "platform/ascii_case.h"

namespace varnholt {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

}  // namespace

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
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
}

std::optional<double> ParseNumber(std::string_view field) {
  // from_chars takes neither a leading '+' nor hexadecimal without asking,
  // and reads "inf" and "nan", which no spectrum file means as a value.
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty() || field.front() == '+') return std::nullopt;
  double value = 0;
  const auto [end, error] =
      std::from_chars(field.data(), field.data() + field.size(), value, std::chars_format::general);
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
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (StartsWithIgnoringAsciiCase(text.substr(i), part)) return true;
  }
  return false;
}

}  // namespace varnholt
