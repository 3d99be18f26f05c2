/*
 * Turns SVG text into PNG bytes in memory: librsvg parses the text, cairo draws it on an image
 * surface, and the encoder's output is collected in a string. A failure in parsing, sizing,
 * drawing or encoding is thrown as Failure, and the owning pointers then release what was created
 * so far.
 */
#include "png_render.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <memory>

#include "tool_error.h"

namespace varnholt::tool {
namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
struct HandleDeleter {
  void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};

// Cairo may deliver the PNG in several pieces, so each is added to the end of the string that
// closure points to.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string RenderPng(std::string_view svg) {
  GError* error = nullptr;
  const std::unique_ptr<RsvgHandle, HandleDeleter> handle(rsvg_handle_new_from_data(
      reinterpret_cast<const guint8*>(svg.data()), static_cast<gsize>(svg.size()), &error));
  if (handle == nullptr) {
    // The message is copied before the error that holds it is freed.
    const std::string why = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    throw Failure("cannot render the plot as PNG: " + why);
  }
  gdouble width = 0;
  gdouble height = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height)) {
    throw Failure("cannot render the plot as PNG: the SVG has no size");
  }
  // Rounding up keeps a fractional edge: a height of 540.5 gives 541 rows. The viewport below
  // keeps the exact size, so the drawing is not stretched.
  const std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(cairo_image_surface_create(
      CAIRO_FORMAT_RGB24, static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))));
  const std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface.get()));
  // A new RGB24 surface is black, so the white must go on before the drawing.
  cairo_set_source_rgb(context.get(), 1, 1, 1);
  cairo_paint(context.get());
  const RsvgRectangle viewport{0, 0, width, height};
  if (!rsvg_handle_render_document(handle.get(), context.get(), &viewport, &error)) {
    const std::string why = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    throw Failure("cannot render the plot as PNG: " + why);
  }
  std::string png;
  if (cairo_surface_write_to_png_stream(surface.get(), AppendBytes, &png) != CAIRO_STATUS_SUCCESS) {
    throw Failure("cannot encode the plot as PNG");
  }
  return png;
}

}  // namespace varnholt::tool
