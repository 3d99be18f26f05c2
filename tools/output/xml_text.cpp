/*
 * One pass over the repaired UTF-8 builds a new string, so the ampersands that the escapes
 * themselves bring in are not escaped again.
 */
#include "output/xml_text.h"

#include "header/text_encoding.h"

namespace varnholt::tool {

std::string XmlEscaped(std::string_view raw) {
  const std::string text = ReplacingInvalidUtf8(raw);
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      // Bytes of multi-byte UTF-8 characters are 0x80 or more; the unsigned cast lets them pass
      // the 0x20 test.
      default:
        // XML 1.0 allows no control characters but tab, line feed and return.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
    }
  }
  return out;
}

}  // namespace varnholt::tool
