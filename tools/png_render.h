#ifndef VARNHOLT_TOOLS_PNG_RENDER_H
#define VARNHOLT_TOOLS_PNG_RENDER_H

#include <string>
#include <string_view>

namespace varnholt::tool {

// The PNG image of an SVG document at its own size in pixels, rendered by
// librsvg onto a white cairo surface. Throws Failure when the document
// cannot be rendered.
std::string RenderPng(std::string_view svg);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_PNG_RENDER_H
