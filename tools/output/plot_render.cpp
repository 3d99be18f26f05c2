/*
 * Parses an SVG text with librsvg, draws it on a cairo surface and collects the encoded bytes in a
 * string. Both entry points share Draw and the AppendBytes callback; they differ in the surface,
 * the ground and the moment the bytes arrive. Errors from either library leave as Failure, while
 * the smart pointers release the objects.
 */
#include "output/plot_render.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <memory>

#include "commands/tool_error.h"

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
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// The closure is the caller's std::string, which must stay alive as long as cairo may still write
// to it.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Takes over `error`: the message is copied before the GError that owns it is freed. A null error
// gives "unknown error".
[[noreturn]] void Fail(const std::string& format, GError* error) {
  const std::string why = error != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  throw Failure("cannot render the plot as " + format + ": " + why);
}

// Draws the document onto the surface, its view box scaled to fill it.
void Draw(std::string_view svg, cairo_surface_t* surface, double width, double height,
          bool white_ground, const std::string& format) {
  GError* error = nullptr;
  const std::unique_ptr<RsvgHandle, HandleDeleter> handle(rsvg_handle_new_from_data(
      reinterpret_cast<const guint8*>(svg.data()), static_cast<gsize>(svg.size()), &error));
  if (handle == nullptr) Fail(format, error);
  // cairo_create returns a context even for a bad surface, but one in an error state, so the
  // status has to be checked after drawing.
  const std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface));
  // A new RGB24 image starts out black and has no transparency, so the PNG needs its ground
  // painted first.
  if (white_ground) {
    cairo_set_source_rgb(context.get(), 1, 1, 1);
    cairo_paint(context.get());
  }
  const RsvgRectangle viewport{0, 0, width, height};
  if (!rsvg_handle_render_document(handle.get(), context.get(), &viewport, &error)) {
    Fail(format, error);
  }
  if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) {
    throw Failure("cannot render the plot as " + format + ": " +
                  cairo_status_to_string(cairo_status(context.get())));
  }
}

}  // namespace

std::string RenderPng(std::string_view svg, int width, int height) {
  const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw Failure("cannot render the plot as PNG: " +
                  std::string(cairo_status_to_string(cairo_surface_status(surface.get()))));
  }
  Draw(svg, surface.get(), width, height, true, "PNG");
  std::string png;
  if (cairo_surface_write_to_png_stream(surface.get(), AppendBytes, &png) != CAIRO_STATUS_SUCCESS) {
    throw Failure("cannot encode the plot as PNG");
  }
  return png;
}

std::string RenderPdf(std::string_view svg, double width, double height) {
  std::string pdf;
  {
    // `pdf` is declared outside this block because the surface writes into it until it is
    // destroyed, also when Draw throws.
    const Surface surface(cairo_pdf_surface_create_for_stream(AppendBytes, &pdf, width, height));
    Draw(svg, surface.get(), width, height, false, "PDF");
    // The document is complete once the surface is finished.
    cairo_surface_finish(surface.get());
    // Finishing returns nothing, so an error in the last writes shows only in the status read
    // afterwards.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
      throw Failure("cannot write the plot as PDF: " +
                    std::string(cairo_status_to_string(cairo_surface_status(surface.get()))));
    }
  }
  return pdf;
}

}  // namespace varnholt::tool
