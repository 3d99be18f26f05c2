// varnholt pixel IMAGE --x X --y Y [--csv] [--scaled]: the spectrum of one
// pixel across the bands of an image.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "commands/commands.h"
#include "commands/spectrum_choice_options.h"
#include "commands/tool_error.h"
#include "header/header_text.h"
#include "image/image_file.h"
#include "output/number_text.h"
#include "output/spectrum_output.h"
#include "spectral_library.h"

namespace varnholt::tool {
namespace {

// Reads the values of one image pixel in every band and prints them to standard output as CSV or
// as a labelled table. AddPixelCommand binds the command line to a shared PixelOptions, and
// PositionValidator turns down bad positions while CLI11 is still parsing. RunPixel then opens the
// image, checks the position against its size, and reads a one-pixel window straight into a
// Spectrum. Scaling, when asked for, happens after the read and before printing. Any failure
// leaves as a thrown Failure, before anything is printed to standard output.
struct PixelOptions {
  std::string image;
  std::int64_t x = -1;
  std::int64_t y = -1;
  bool csv = false;
  bool scaled = false;
};

void RunPixel(const PixelOptions& options) {
  Image image;
  ImageOpenOptions open;
  // A library's pixel is one sample of one spectrum, as it is stored.
  open.library_as_image = true;
  // The most specific message wins: first a refusal worded for this image, then a problem with
  // locating the file and its header, and the general status text only when neither applies.
  if (const Status opened = image.Open(options.image.c_str(), open); !opened) {
    const std::string refusal = ImageRefusalText(image, opened, options.image);
    if (!refusal.empty()) throw Failure(refusal);
    if (!image.located().status) RefuseLocated(options.image, image.located());
    throw Failure("cannot read " + options.image + ": " + StatusText(opened));
  }
  NoteUnusedHeader(image.located());
  const CubeLayout& layout = image.layout();
  const ST_ImageHeaderInfo& info = image.info();
  // Only the upper bounds are tested, because PositionValidator has already refused negative
  // values and both options are required, so the -1 defaults do not get here. With 640 samples, x
  // 639 passes and x 640 is refused.
  if (options.x >= layout.samples || options.y >= layout.lines) {
    throw Failure("pixel (" + std::to_string(options.x) + ", " + std::to_string(options.y) +
                  ") is outside " + options.image + ", which has " +
                  std::to_string(layout.samples) + " samples (x 0 to " +
                  std::to_string(layout.samples - 1) + ") and " + std::to_string(layout.lines) +
                  " lines (y 0 to " + std::to_string(layout.lines - 1) + ")");
  }
  ImageRequest request;
  request.window = image.Pixel(options.x, options.y);
  const auto bands = static_cast<std::size_t>(layout.bands);
  Spectrum spectrum;
  spectrum.index = options.y;
  spectrum.values.resize(bands);
  // Read needs a plain bool pointer, which std::vector<bool> cannot give because it may pack its
  // elements, so the flags go through this array and are copied into the spectrum after a
  // successful read.
  const std::unique_ptr<bool[]> missing(new bool[bands]);
  // The buffer size is in bytes, not in values: 200 bands need 1600.
  if (const Status read =
          image.Read(request, spectrum.values.data(), bands * sizeof(double), missing.get());
      !read) {
    throw Failure("cannot read " + options.image + ": " + StatusText(read));
  }
  spectrum.missing.assign(missing.get(), missing.get() + bands);
  spectrum.wavelengths = AxisValues(info, bands);
  spectrum.value_type = info.data_type;
  if (options.scaled) {
    // The factor divides, so with a factor of 10000 a stored 2500 is printed as 0.25. Missing
    // entries are divided too, but their flags stay as they were read.
    const double scale = ScaleFactorOf(info, options.image);
    for (double& value : spectrum.values) value /= scale;
    spectrum.value_type = 5;  // float64 once scaled
  }
  // Returning here keeps the pixel line and the axis label out of the CSV.
  if (options.csv) {
    PrintSpectrumCsv(std::cout, spectrum);
    return;
  }
  // The header's wavelengths count only when there is exactly one per band. With 100 wavelengths
  // for 120 bands the axis is labelled "band" instead.
  const bool wavelengths = info.wavelength.size() == bands;
  const std::string units = DecodeHeaderText(info.wavelength_units, image.encoding());
  const AxisText axis{
      wavelengths ? (units.empty() ? "wavelength" : "wavelength (" + units + ")") : "band", units,
      !wavelengths};
  std::cout << "pixel x " << options.x << ", y " << options.y << " of " << options.image << ", "
            << bands << (bands == 1 ? " band\n" : " bands\n");
  PrintSpectrumTable(std::cout, axis,
                     ValueLabelFrom(image.Entry("z_plot_titles"), image.encoding()), spectrum);
}

// A pixel position as typed: a whole number from 0 up.
CLI::Validator PositionValidator() {
  return CLI::Validator(
      [](std::string& input) -> std::string {
        // The integer parse comes first; the real-number parse below only picks the message, so
        // that 2.5 is called not whole while abc gets the general one.
        if (const std::optional<std::int64_t> value = ParseWholeInteger(input)) {
          if (*value < 0) return input + " is below 0; positions count from 0";
          if (*value > std::numeric_limits<std::int32_t>::max()) return input + " is too large";
          // CLI11 takes an empty string from a validator as acceptance and any other string as the
          // error to show.
          return {};
        }
        if (ParseWholeReal(input)) return input + " is not a whole number";
        return "expected a whole number from 0 up, saw '" + input + "'";
      },
      "N");
}

}  // namespace

void AddPixelCommand(CLI::App& app) {
  // The options are bound by reference and filled after this function returns, so the callback's
  // copy of the shared pointer keeps them alive until the command runs.
  auto options = std::make_shared<PixelOptions>();
  CLI::App* command = app.add_subcommand(
      "pixel", "Prints the spectrum of one pixel of an image: wavelength and value per band.");
  command->add_option("IMAGE", options->image, "Image data file (its header beside it)")
      ->required();
  command->add_option("--x", options->x, "Sample (column), from 0")
      ->required()
      ->check(PositionValidator());
  command->add_option("--y", options->y, "Line (row), from 0")
      ->required()
      ->check(PositionValidator());
  command->add_flag("--csv", options->csv,
                    "Print a \"wavelength,value\" heading and rows only, for other tools");
  AddScaledFlag(*command, options->scaled);
  command->footer(
      "bsq, bil and bip are read alike; only the pixel's own samples are read. Values equal to "
      "the\n"
      "data ignore value, NaN, and bands bbl marks 0 are missing ('-' in the table, empty in "
      "CSV).\n"
      "A library stored as an image (samples 1, lines N) gives spectrum k as --x 0 --y k.");
  command->callback([options] { RunPixel(*options); });
}

}  // namespace varnholt::tool
