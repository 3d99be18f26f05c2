#include "header/header_text.h"

#include <cpl_conv.h>
#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

#include "platform/ascii_case.h"

namespace varnholt {

bool IsEnviHeaderFirstLine(std::string_view first_line) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (first_line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    first_line.remove_prefix(kByteOrderMark.size());
  }
  constexpr std::string_view kMagic = "ENVI";
  if (first_line.size() < kMagic.size()) return false;
  for (std::size_t i = 0; i < kMagic.size(); ++i) {
    // ASCII letters only: the upper-case form is the lower one minus 32.
    const char c = first_line[i];
    if (c != kMagic[i] && c != kMagic[i] + ('a' - 'A')) return false;
  }
  return true;
}

bool IsOpeningLine(std::string_view line) {
  return line.find('=') != std::string_view::npos;
}

bool IsCommentLine(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  return first != std::string_view::npos && line[first] == ';' && !IsOpeningLine(line);
}

bool HasOpeningBrace(std::string_view text) {
  return text.find('{') != std::string_view::npos;
}

bool ClosesBraceValue(std::string_view text) {
  return text.find('}') != std::string_view::npos;
}

bool OpensBraceValue(std::string_view text) {
  return HasOpeningBrace(text) && !ClosesBraceValue(text);
}

std::string_view HeaderEntry::Line(std::size_t i) const {
  const std::size_t begin = i == 0 ? 0 : line_ends[i - 1];
  return std::string_view(text).substr(begin, line_ends[i] - begin);
}

HeaderEntryReader::~HeaderEntryReader() {
  CPLReadLine(nullptr);  // frees the line buffer of this thread
}

bool HeaderEntryReader::ReadFirstLine(std::string& line) {
  const char* first = CPLReadLine(stream_);
  if (first == nullptr) return false;
  ++lines_read_;
  line.assign(first);
  return true;
}

bool HeaderEntryReader::Next(HeaderEntry& entry, Keep keep) {
  entry.text.clear();
  entry.line_ends.clear();
  const char* line = nullptr;
  std::string_view text;
  // GDAL reuses its line buffer on the next read, so each line is copied
  // into the entry before another is read.
  while ((line = CPLReadLine(stream_)) != nullptr) {
    ++lines_read_;
    text = line;
    if (IsOpeningLine(text)) break;
    if (comments_ != nullptr && IsCommentLine(text)) {
      comments_->append(text);
      comments_->push_back('\n');
    }
  }
  if (line == nullptr) return false;
  entry.line_number = lines_read_;
  entry.text.assign(text);
  entry.line_ends.push_back(entry.text.size());
  entry.managed_key = FindManagedKey(NormaliseKey(text));
  if (!OpensBraceValue(text)) return true;
  const bool managed = entry.managed_key != nullptr;
  const bool store = keep == Keep::kAllLines || (keep == Keep::kManagedLines) == managed;
  while ((line = CPLReadLine(stream_)) != nullptr) {
    ++lines_read_;
    text = line;
    if (store) {
      entry.text.append(text);
      entry.line_ends.push_back(entry.text.size());
    }
    if (ClosesBraceValue(text)) break;
  }
  return true;
}

std::string NormaliseKey(std::string_view opening_line) {
  std::string key(opening_line.substr(0, opening_line.find('=')));
  std::size_t end = key.size();
  while (end > 1 && key[end - 1] == ' ') --end;
  key.resize(end);
  for (char& c : key) {
    if (c == ' ') c = '_';
  }
  return key;
}

std::string CanonicalKey(std::string_view key) {
  std::string canonical;
  bool blank = false;
  for (char c : key) {
    if (c == ' ' || c == '_' || c == '\t') {
      blank = !canonical.empty();
      continue;
    }
    if (blank) canonical += ' ';
    blank = false;
    canonical += AsciiLower(c);
  }
  return canonical;
}

std::string_view EntryValue(std::string_view entry_text) {
  const std::size_t equals = entry_text.find('=');
  if (equals == std::string_view::npos) return {};
  std::string_view value = entry_text.substr(equals + 1);
  const std::size_t start = value.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view() : value.substr(start);
}

std::string_view TakeBraceContentView(std::string_view text) {
  const std::size_t close = text.find('}');
  if (close == std::string_view::npos) return text;
  const std::size_t open = text.find('{');
  const std::size_t begin = open == std::string_view::npos ? 0 : open + 1;
  const std::size_t end = close >= begin ? close : text.size();
  return TrimSpacesView(text.substr(begin, end - begin));
}

std::string_view CleanHeaderValueView(std::string_view text) {
  text = TrimSpacesView(text);
  if (HasOpeningBrace(text)) text = TakeBraceContentView(text);
  return text;
}

std::size_t CountListItems(std::string_view cleaned) {
  std::size_t items = 1;
  std::size_t i = 0;
  // Tuned: with the byte loop alone the header read misses 2x its floor (bench: plain_list_split).
#if defined(__SSE2__) && !defined(VARNHOLT_PLAIN_LIST_SPLIT)
  // A compare gives -1 in each byte that holds a comma; subtracting it counts
  // the commas in sixteen byte lanes, which are summed before one can
  // overflow. (A population count instruction is not part of baseline x86-64:
  // the compiler would call a library routine for every sixteen bytes.)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i zero = _mm_setzero_si128();
  while (i + 16 <= cleaned.size()) {
    __m128i lanes = zero;
    for (int step = 0; step < 255 && i + 16 <= cleaned.size(); ++step, i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cleaned.data() + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, comma));
    }
    // Two sums of eight lanes, in the low 16 bits of each 64-bit half.
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    items += static_cast<std::size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
  }
#endif
  for (; i < cleaned.size(); ++i) items += cleaned[i] == ',' ? 1 : 0;
  return items;
}

namespace {

// The white space that atol and atof skip in the "C" locale.
bool IsCSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view SkipCSpace(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  return text.substr(i);
}

// strtod in the "C" locale, for the forms std::from_chars does not take
// (hexadecimal, a leading "+") and for values out of range, where atof
// still gives infinity or the nearest subnormal.
double StrtodInCLocale(std::string_view text, std::size_t* used = nullptr) {
  const std::string copy(text);
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  char* end = nullptr;
  const double value = c_locale != nullptr ? strtod_l(copy.c_str(), &end, c_locale)
                                           : std::strtod(copy.c_str(), &end);
  if (used != nullptr) *used = static_cast<std::size_t>(end - copy.c_str());
  return value;
}

constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Reads the run of decimal digits from p on into `digits` and returns where
// it ends. Two digits a step halve the chain of multiply-adds. More than 19
// digits wrap; the caller refuses such numbers by their count.
inline const char* ReadDigits(const char* p, const char* end, std::uint64_t& digits) {
  while (end - p >= 2) {
    const unsigned high = static_cast<unsigned char>(p[0]) - unsigned{'0'};
    const unsigned low = static_cast<unsigned char>(p[1]) - unsigned{'0'};
    if (high > 9) return p;
    if (low > 9) {
      digits = digits * 10 + high;
      return p + 1;
    }
    digits = digits * 100 + (high * 10 + low);
    p += 2;
  }
  if (p != end) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit <= 9) {
      digits = digits * 10 + digit;
      ++p;
    }
  }
  return p;
}

// Most numbers in headers are short plain decimals such as "400.010000".
// When the digits, read as one integer, stay below 2^53 and at most 22 of
// them follow the point (always so with 19 digits or fewer), value =
// digits / 10^fraction_digits with both operands exact doubles, so the
// single division rounds correctly and gives the same double as strtod.
// Anything else (an exponent, more digits, no digits at all) is left to the
// general path.
inline bool ParsePlainDecimal(std::string_view text, double& value) {
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  std::uint64_t digits = 0;
  const char* const integer_start = p;
  p = ReadDigits(p, end, digits);
  std::size_t count = static_cast<std::size_t>(p - integer_start);
  std::size_t fraction_digits = 0;
  if (p != end && *p == '.') {
    const char* const fraction_start = ++p;
    p = ReadDigits(p, end, digits);
    fraction_digits = static_cast<std::size_t>(p - fraction_start);
    count += fraction_digits;
  }
  if (count == 0 || count > 19 || digits >= (std::uint64_t{1} << 53)) return false;
  // An exponent, or the "x" of a hexadecimal "0x", makes it no plain decimal.
  if (p != end && (*p == 'e' || *p == 'E' || *p == 'x' || *p == 'X')) return false;
  // count <= 19 keeps fraction_digits within the table.
  value = static_cast<double>(digits) / kExactPowersOfTen[fraction_digits];
  if (negative) value = -value;
  return true;
}

}  // namespace

std::int32_t ParseInteger(std::string_view text) {
  text = SkipCSpace(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Accumulate the magnitude, stopping once it is beyond the 32-bit range.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    if (magnitude <= kLimit) magnitude = magnitude * 10 + (c - '0');
  }
  if (negative) {
    return magnitude >= kLimit ? std::numeric_limits<std::int32_t>::min()
                               : static_cast<std::int32_t>(-magnitude);
  }
  return magnitude >= kLimit ? std::numeric_limits<std::int32_t>::max()
                             : static_cast<std::int32_t>(magnitude);
}

std::uint8_t ParseByte(std::string_view text) {
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(ParseInteger(text)) & 0xFFu);
}

double ParseReal(std::string_view text) {
  text = SkipCSpace(text);
  double value = 0.0;
  // A hexadecimal "0x" stops the plain form at its "x", so it is not taken.
  if (ParsePlainDecimal(text, value)) return value;
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  const bool hex = digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  // from_chars reads neither hexadecimal numbers nor a leading "+"; strtod does.
  if (hex || (!text.empty() && text[0] == '+')) return StrtodInCLocale(text);
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc()) return value;
  if (result.ec == std::errc::result_out_of_range) return StrtodInCLocale(text);
  return 0.0;
}

double ParseRealPrefix(std::string_view text, std::size_t* used) {
  return StrtodInCLocale(text, used);
}

}  // namespace varnholt
