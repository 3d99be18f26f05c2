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
#include "data_cube.h"
#include "output/number_text.h"
#include "spectral_library.h"
#include "commands/spectrum_choice_options.h"
#include "output/spectrum_output.h"
#include "commands/tool_error.h"

namespace varnholt::tool {
namespace {

struct PixelOptions {
  std::string image;
  std::int64_t x = -1;
  std::int64_t y = -1;
  bool csv = false;
  bool scaled = false;
};

void RunPixel(const PixelOptions& options) {
  const HeaderFile header = OpenHeader(options.image, HeaderUse::kSpectra);
  const CubeLayout layout = LayoutOf(header);
  if (options.x >= layout.samples || options.y >= layout.lines) {
    throw Failure("pixel (" + std::to_string(options.x) + ", " + std::to_string(options.y) +
                  ") is outside " + options.image + ", which has " +
                  std::to_string(layout.samples) + " samples (x 0 to " +
                  std::to_string(layout.samples - 1) + ") and " + std::to_string(layout.lines) +
                  " lines (y 0 to " + std::to_string(layout.lines - 1) + ")");
  }
  DataCube cube(options.image, layout);
  Spectrum spectrum;
  spectrum.index = options.y;
  spectrum.values = cube.ReadPixel(options.x, options.y);
  spectrum.wavelengths = AxisValues(header.info, spectrum.values.size());
  spectrum.value_type = header.info.data_type;
  ApplyRules(RulesOf(header, spectrum.values.size(), options.scaled), spectrum);
  if (options.csv) {
    PrintSpectrumCsv(std::cout, spectrum);
    return;
  }
  const bool wavelengths = header.info.wavelength.size() == spectrum.values.size();
  const std::string units = header.scan.Decoded(header.info.wavelength_units);
  const AxisText axis{
      wavelengths ? (units.empty() ? "wavelength" : "wavelength (" + units + ")") : "band", units,
      !wavelengths};
  std::cout << "pixel x " << options.x << ", y " << options.y << " of " << options.image << ", "
            << spectrum.values.size() << (spectrum.values.size() == 1 ? " band\n" : " bands\n");
  PrintSpectrumTable(std::cout, axis, ValueLabelOf(header), spectrum);
}

// A pixel position as typed: a whole number from 0 up.
CLI::Validator PositionValidator() {
  return CLI::Validator(
      [](std::string& input) -> std::string {
        if (const std::optional<std::int64_t> value = ParseWholeInteger(input)) {
          if (*value < 0) return input + " is below 0; positions count from 0";
          if (*value > std::numeric_limits<std::int32_t>::max()) return input + " is too large";
          return {};
        }
        if (ParseWholeReal(input)) return input + " is not a whole number";
        return "expected a whole number from 0 up, saw '" + input + "'";
      },
      "N");
}

}  // namespace

void AddPixelCommand(CLI::App& app) {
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
      "bsq, bil and bip are read alike. A library stored as an image (samples 1, lines N) gives "
      "spectrum k\nas --x 0 --y k.");
  command->callback([options] { RunPixel(*options); });
}

}  // namespace varnholt::tool
