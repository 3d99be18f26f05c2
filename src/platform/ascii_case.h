#ifndef VARNHOLT_SRC_PLATFORM_ASCII_CASE_H
#define VARNHOLT_SRC_PLATFORM_ASCII_CASE_H

// Letter case of ASCII letters, whatever the locale. Header text, keys and
// file names are bytes: the C library's tolower follows the locale, where a
// byte of a multibyte character may turn into another letter, and the same
// file would then read differently on another machine. Every case-blind
// comparison of the library and its faces uses these.

#include <string>
#include <string_view>

namespace varnholt {

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr bool IsAsciiHexDigit(char c) {
  return (c >= '0' && c <= '9') || (AsciiLower(c) >= 'a' && AsciiLower(c) <= 'f');
}

// `text` with every ASCII letter in lower (upper) case; other bytes as they are.
std::string AsciiLowered(std::string_view text);
std::string AsciiUppered(std::string_view text);

// Whether two texts differ at most in the letter case of ASCII letters: a
// byte of a multibyte character never matches another.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);
bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_PLATFORM_ASCII_CASE_H
