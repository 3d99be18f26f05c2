/*
 * Folds case byte by byte on copies, and compares by folding both sides as it goes; the prefix and
 * suffix tests cut a slice for the equality test.
 */
#include "platform/ascii_case.h"

#include <algorithm>

namespace varnholt {

std::string AsciiLowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = AsciiLower(c);
  return lowered;
}

std::string AsciiUppered(std::string_view text) {
  std::string uppered(text);
  for (char& c : uppered) c = AsciiUpper(c);
  return uppered;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal gets no end for b and would read past a shorter
  // one.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         SameIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix) {
  // Without this check a longer suffix would wrap the subtraction and make substr throw.
  return text.size() >= suffix.size() &&
         SameIgnoringAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace varnholt
