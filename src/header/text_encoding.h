#ifndef VARNHOLT_SRC_HEADER_TEXT_ENCODING_H
#define VARNHOLT_SRC_HEADER_TEXT_ENCODING_H

// ENVI headers carry no declaration of their character set. Those written
// today are UTF-8; older ones hold Latin-1 bytes (a "µm" or "°" written by a
// Windows program). A header is taken as UTF-8 when all of it is valid UTF-8,
// else as Latin-1, where every byte is a character. The library itself keeps
// header texts as the bytes they are; the faces decode them for display and
// encode a new text for the header with these routines.

#include <cstddef>
#include <string>
#include <string_view>

namespace varnholt {

enum class TextEncoding { kUtf8, kLatin1 };

// The length of the well-formed UTF-8 sequence that starts `text` (1 to 4),
// or 0 when none does (a stray continuation byte, an overlong form, a
// surrogate, a value past U+10FFFF, a sequence cut short, no text at all).
std::size_t Utf8SequenceLength(std::string_view text);
// `text` with every byte that starts no well-formed sequence replaced by
// U+FFFD: valid UTF-8 for output that must be (SVG, JSON), whatever code
// page wrote the header.
std::string ReplacingInvalidUtf8(std::string_view text);

// True when `text` is well-formed UTF-8 (ASCII included): no stray
// continuation bytes, overlong forms, surrogates or values past U+10FFFF.
bool IsValidUtf8(std::string_view text);

// The encoding of a whole header text: UTF-8 when valid, else Latin-1.
TextEncoding DetectTextEncoding(std::string_view header_bytes);

// A text of a header in `encoding`, as UTF-8.
std::string DecodeHeaderText(std::string_view text, TextEncoding encoding);
// The same, deciding the encoding from the text alone.
std::string DecodeHeaderText(std::string_view text);

// A UTF-8 text about to be written into a header in `encoding`: Latin-1
// bytes when the header is Latin-1 and every character of the text exists in
// Latin-1, else the UTF-8 text unchanged (the header then mixes encodings,
// which no choice could avoid).
std::string EncodeHeaderText(std::string_view utf8, TextEncoding encoding);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_HEADER_TEXT_ENCODING_H
