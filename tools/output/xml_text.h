#ifndef VARNHOLT_TOOLS_OUTPUT_XML_TEXT_H
#define VARNHOLT_TOOLS_OUTPUT_XML_TEXT_H

#include <string>
#include <string_view>

namespace varnholt::tool {

// Text as it may stand in an SVG document: invalid UTF-8 replaced, the five
// markup characters escaped, and the control characters XML 1.0 forbids left
// out, so that a name from a header can never make the document unreadable.
std::string XmlEscaped(std::string_view raw);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_OUTPUT_XML_TEXT_H
