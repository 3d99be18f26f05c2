/*
 * Checks UTF-8 and converts header texts between it and Latin-1. Validation, replacement and
 * encoding share one sequence check, so they agree on what is well formed. The encoding detected
 * from a whole header is meant to be passed on when its single texts are decoded or encoded, since
 * a short text may be valid UTF-8 by chance.
 */
#include "header/text_encoding.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace varnholt {
namespace {

// Length of the well-formed UTF-8 sequence that starts text[i], or 0.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = byte(0);
  // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could start only overlong forms, and 0xF5
  // upwards would pass U+10FFFF; they all give 0.
  const std::size_t length = lead < 0x80                   ? 1
                             : lead >= 0xC2 && lead < 0xE0 ? 2
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xF0 && lead < 0xF5 ? 4
                                                           : 0;
  // Must come before the loop, which reads the continuation bytes without a bounds check.
  if (length == 0 || length > text.size() - i) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
  }
  // Overlong three- and four-byte forms, surrogates, and past U+10FFFF.
  if (length == 3 && ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0)))
    return 0;
  // F0 8F BF BF would spell U+FFFF, which fits three bytes; F4 90 80 80 would be U+110000.
  if (length == 4 && ((lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) >= 0x90)))
    return 0;
  return length;
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text) {
  return text.empty() ? 0 : SequenceLength(text, 0);
}

std::string ReplacingInvalidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = SequenceLength(text, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // Steps over one byte only, so a good character after a broken lead survives: C3 41 becomes
      // U+FFFD and "A".
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // Headers are nearly all ASCII: skip eight such bytes a step.
    if (text.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      // Tests the top bit of all eight bytes at once, whatever the byte order. If one is set, a
      // single sequence is checked below and the skip is tried again from its end.
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const std::size_t length = SequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

TextEncoding DetectTextEncoding(std::string_view header_bytes) {
  return IsValidUtf8(header_bytes) ? TextEncoding::kUtf8 : TextEncoding::kLatin1;
}

std::string DecodeHeaderText(std::string_view text, TextEncoding encoding) {
  if (encoding == TextEncoding::kUtf8 || IsAscii(text)) return std::string(text);
  std::string out;
  // A guess that a quarter of the bytes need a second one; the string still grows when more do.
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      // The byte's value is its code point, split into two top and six low bits: B5 becomes C2 B5.
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

std::string DecodeHeaderText(std::string_view text) {
  return DecodeHeaderText(text, DetectTextEncoding(text));
}

std::string EncodeHeaderText(std::string_view utf8, TextEncoding encoding) {
  if (encoding == TextEncoding::kUtf8 || IsAscii(utf8)) return std::string(utf8);
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t length = SequenceLength(utf8, i);
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (length == 1) {
      out += utf8[i];
    } else if (length == 2 && lead <= 0xC3) {  // U+0080 to U+00FF
      out += static_cast<char>(((lead & 0x03) << 6) |
                               (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
    } else {
      return std::string(utf8);  // a character Latin-1 lacks, or no UTF-8 at all
    }
    i += length;
  }
  return out;
}

}  // namespace varnholt
