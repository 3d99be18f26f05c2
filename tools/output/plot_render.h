#ifndef VARNHOLT_TOOLS_PLOT_RENDER_H
#define VARNHOLT_TOOLS_PLOT_RENDER_H

#include <string>
#include <string_view>

namespace varnholt::tool {

// An SVG document drawn by librsvg through cairo, its view box filling the
// page: a PNG image of `width` x `height` pixels on white, or a one-page PDF
// of `width` x `height` points. Throw Failure when the document cannot be
// drawn.
std::string RenderPng(std::string_view svg, int width, int height);
std::string RenderPdf(std::string_view svg, double width, double height);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_PLOT_RENDER_H
