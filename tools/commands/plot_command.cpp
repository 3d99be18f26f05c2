// varnholt plot LIBRARY (--index N | --name NAME)... -o FILE.svg|.png|.pdf: a
// line plot of one or several spectra.

#include <CLI/CLI.hpp>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/spectrum_choice_options.h"
#include "commands/tool_error.h"
#include "header/header_text.h"
#include "output/number_text.h"
#include "output/output_file.h"
#include "output/plot_render.h"
#include "output/svg_plot.h"
#include "platform/path.h"
#include "spectral_library.h"

namespace varnholt::tool {
namespace {

// Draws chosen spectra of a library as one line plot and writes it as SVG, PNG or PDF.
// AddPlotCommand fills a shared PlotOptions, and RunPlot checks the choices, format, size and
// ranges before it opens the library, so a mistyped option is reported without touching the file.
// Each spectrum becomes a series of a LinePlot, which is laid out in points and rendered to SVG
// first; PNG and PDF are made from that SVG. The option pointers kept in PlotOptions let Choices
// recover the order in which --index and --name were typed.
struct PlotOptions {
  std::string library;
  std::vector<std::int64_t> indices;
  std::vector<std::string> names;
  std::string output;
  std::string format;  // svg, png or pdf; default: the output's extension
  std::optional<std::string> title;
  std::string size;
  std::optional<double> dpi;
  std::string x_range;
  std::string y_range;
  bool scaled = false;
  CLI::Option* index_option = nullptr;
  CLI::Option* name_option = nullptr;
  CLI::App* command = nullptr;
};

// The spectra in the order the command line names them, --index and --name
// mixed.
std::vector<SpectrumChoice> Choices(const PlotOptions& options) {
  // CLI11 stores the indices and the names in two separate vectors, which loses their relative
  // order. Walking the parse order with one cursor per vector restores it: --index 3 --name soil
  // --index 1 gives 3, soil, 1.
  std::vector<SpectrumChoice> choices;
  std::size_t next_index = 0;
  std::size_t next_name = 0;
  for (const CLI::Option* option : options.command->parse_order()) {
    // Options are matched by pointer, and the size test keeps the cursor inside the vector if the
    // parse order lists the option more often than it has values.
    if (option == options.index_option && next_index < options.indices.size()) {
      choices.push_back({options.indices[next_index++], std::nullopt});
    } else if (option == options.name_option && next_name < options.names.size()) {
      choices.push_back({std::nullopt, options.names[next_name++]});
    }
  }
  return choices;
}

enum class ImageFormat { kSvg, kPng, kPdf };

// The format that the output's extension names; anything else is refused.
ImageFormat FormatOf(const std::string& path) {
  // Reached only when --format is absent. An output of '-' has no extension and so ends in the
  // error below, which is why it needs --format.
  if (HasExtension(path, "svg")) return ImageFormat::kSvg;
  if (HasExtension(path, "png")) return ImageFormat::kPng;
  if (HasExtension(path, "pdf")) return ImageFormat::kPdf;
  throw UsageError("plot: the output must end in .svg, .png or .pdf, saw '" + path + "'");
}

// The largest side of a plot in pixels (PNG) or points: beyond, cairo
// cannot draw.
constexpr double kMaxSide = 20000;

// --size WIDTHxHEIGHT; a PNG's size is whole pixels.
std::pair<double, double> ParseSize(const std::string& text, bool whole) {
  // Splits at the first x of either case: in 800x500 it is at position 3, which leaves "800"
  // before it and "500" after it.
  const std::size_t x = text.find_first_of("xX");
  std::optional<double> width, height;
  if (x != std::string::npos) {
    width = ParseWholeReal(std::string_view(text).substr(0, x));
    height = ParseWholeReal(std::string_view(text).substr(x + 1));
  }
  // Text without an x leaves both numbers unset, so it gets the same message as a side that does
  // not parse.
  if (!width || !height) {
    throw UsageError("plot: --size takes WIDTHxHEIGHT, such as 800x500, saw '" + text + "'");
  }
  // A number equals its own floor only when it is whole, so 800.0 passes and 800.5 does not.
  if (whole && (std::floor(*width) != *width || std::floor(*height) != *height)) {
    throw UsageError("plot: a PNG's --size is in whole pixels, saw '" + text + "'");
  }
  // Compared in the unit the user typed, before any conversion to points. The lower limit is left
  // to RunPlot, which knows the resolution.
  if (*width > kMaxSide || *height > kMaxSide) {
    throw UsageError("plot: --size " + text + " is too large (at most " + FormatNumber(kMaxSide) +
                     " a side)");
  }
  return {*width, *height};
}

// --xlim/--ylim LOW,HIGH.
PlotRange ParseRange(const std::string& option, const std::string& text) {
  const std::size_t comma = text.find(',');
  std::optional<double> low, high;
  if (comma != std::string::npos) {
    low = ParseWholeReal(std::string_view(text).substr(0, comma));
    high = ParseWholeReal(std::string_view(text).substr(comma + 1));
  }
  if (!low || !high) {
    throw UsageError("plot: " + option + " takes LOW,HIGH, such as 400,2500, saw '" + text + "'");
  }
  // Written as a negated less-than so that equal limits are refused as well as reversed ones, and
  // a NaN would be too, since it compares false with everything.
  if (!(*low < *high)) {
    throw UsageError("plot: " + option + " " + text + ": LOW must be less than HIGH");
  }
  return {*low, *high};
}

void RunPlot(const PlotOptions& options) {
  const std::vector<SpectrumChoice> choices = Choices(options);
  if (choices.empty())
    throw UsageError("plot: choose one or more spectra with --index N or --name NAME");
  // An explicit --format wins over the extension. The last branch can stand for svg without a test
  // because the option's check admits only svg, png and pdf.
  const ImageFormat format = options.format.empty()    ? FormatOf(options.output)
                             : options.format == "png" ? ImageFormat::kPng
                             : options.format == "pdf" ? ImageFormat::kPdf
                                                       : ImageFormat::kSvg;
  if (options.dpi && format != ImageFormat::kPng) {
    throw UsageError("plot: --dpi applies to PNG output only");
  }
  // A PNG is laid out in points too: --dpi pixels an inch, 72 points an inch.
  const double pixels_per_point = options.dpi.value_or(72.0) / 72.0;
  LinePlot plot;
  if (!options.size.empty()) {
    // The typed size is turned into points: 1200x800 at --dpi 144 has 2 pixels a point and is laid
    // out as 600x400 points. Without --dpi the ratio is 1, so pixels and points agree.
    const auto [width, height] = ParseSize(options.size, format == ImageFormat::kPng);
    plot.width = width / pixels_per_point;
    plot.height = height / pixels_per_point;
    // The minimum is held in points, so the message multiplies it back to give the limit in the
    // unit the user typed.
    if (plot.width < kMinPlotWidth || plot.height < kMinPlotHeight) {
      throw UsageError("plot: --size " + options.size + " is too small (at least " +
                       FormatNumber(kMinPlotWidth * pixels_per_point) + "x" +
                       FormatNumber(kMinPlotHeight * pixels_per_point) +
                       (format == ImageFormat::kPng ? " pixels" : " points") + ")");
    }
  }
  if (!options.x_range.empty()) plot.x_range = ParseRange("--xlim", options.x_range);
  if (!options.y_range.empty()) plot.y_range = ParseRange("--ylim", options.y_range);
  SpectralLibrary library(options.library, options.scaled);

  // The optional tells an absent --title, which falls back to the file name, from an empty one,
  // which leaves the plot without a title.
  plot.title =
      options.title ? *options.title : std::filesystem::path(library.path()).filename().string();
  plot.x_label = library.AxisLabel();
  plot.y_label = library.ValueLabel();
  plot.integer_x = !library.HasWavelengths();
  for (const SpectrumChoice& choice : choices) {
    Spectrum spectrum = library.Read(choice);
    const std::string name =
        spectrum.name.empty() ? UnnamedSpectrumName(spectrum.index) : spectrum.name;
    // Only a warning: the spectrum is still added as a series, so it also counts in the summary.
    if (spectrum.MissingCount() == spectrum.values.size()) {
      std::cerr << "varnholt: warning: " << name << " has no values to show\n";
    }
    // Missing values are drawn as gaps.
    for (std::size_t i = 0; i < spectrum.values.size(); ++i) {
      if (spectrum.missing[i]) spectrum.values[i] = std::numeric_limits<double>::quiet_NaN();
    }
    // The vectors are moved out, so the gaps must already be in the values and nothing may use
    // them in spectrum after this. The name is a separate copy, taken before the move.
    plot.series.push_back({name, std::move(spectrum.wavelengths), std::move(spectrum.values)});
  }
  if (const std::string note = library.WavelengthNote(); !note.empty()) {
    std::cerr << "varnholt: note: " << note << "\n";
  }
  // No image comes back when the legend takes up the room, which depends on the number of series
  // as well as on the size.
  const std::optional<PlotImage> image = RenderSvgPlot(plot);
  if (!image) {
    throw UsageError("plot: the legend of " + std::to_string(plot.series.size()) +
                     " spectra leaves no room for the plot at this size; give a larger --size");
  }
  std::string bytes;
  switch (format) {
    case ImageFormat::kSvg:
      bytes = image->svg;
      break;
    case ImageFormat::kPng: {
      // Back from points to pixels; rounding removes the small error that dividing and multiplying
      // by the ratio can leave, so a typed size comes out whole again.
      const double width = std::round(image->width * pixels_per_point);
      const double height = std::round(image->height * pixels_per_point);
      // Needed besides the check in ParseSize, which sees only a typed --size. The default 960x540
      // at --dpi 2400 would come to 32000x18000 pixels. It also keeps both sides well within int
      // for the casts below.
      if (width > kMaxSide || height > kMaxSide) {
        throw UsageError("plot: " + FormatNumber(width) + "x" + FormatNumber(height) +
                         " pixels is too large (at most " + FormatNumber(kMaxSide) +
                         " a side); give a smaller --dpi or --size");
      }
      bytes = RenderPng(image->svg, static_cast<int>(width), static_cast<int>(height));
      break;
    }
    case ImageFormat::kPdf:
      bytes = RenderPdf(image->svg, image->width, image->height);
      break;
  }
  // The library's data file and header are handed over together with the output path, so that the
  // writer knows which files the plot was read from.
  const std::vector<std::string> own_files = {library.path(), library.file().header_path()};
  // A false result ends the command without the summary line.
  if (!WriteOutputFile(options.output, bytes, own_files)) return;
  std::cout << "wrote " << options.output << ": " << plot.series.size()
            << (plot.series.size() == 1 ? " spectrum" : " spectra") << " of " << library.path()
            << "\n";
}

}  // namespace

void AddPlotCommand(CLI::App& app) {
  auto options = std::make_shared<PlotOptions>();
  CLI::App* command = app.add_subcommand(
      "plot", "Plots one or several spectra of a spectral library as an SVG, PNG or PDF file.");
  // Choices needs the command for its parse order, so this must be set before the callback can
  // run.
  options->command = command;
  command
      ->add_option("LIBRARY", options->library, "Spectral library data file (its header beside it)")
      ->required();
  // One value per --index or --name: without this a vector option would go on taking the words
  // after it, and in --index 3 lib.sli the library path would be read as another index.
  options->index_option = AddIndexOption(*command, options->indices)->allow_extra_args(false);
  options->name_option = AddNameOption(*command, options->names)->allow_extra_args(false);
  command
      ->add_option("-o,--output", options->output,
                   "File to write: FILE.svg, FILE.png or FILE.pdf ('-': standard output)")
      ->required();
  command
      ->add_option("--format", options->format,
                   "svg, png or pdf (default: the output's extension; needed for '-')")
      ->check(CLI::IsMember({"svg", "png", "pdf"}));
  AddScaledFlag(*command, options->scaled);
  command->add_option("--title", options->title,
                      "Title above the plot (default: the library's file name; \"\" for none)");
  command
      ->add_option("--size", options->size,
                   "Pixels for PNG, points for SVG and PDF (default 960x540)")
      ->type_name("WIDTHxHEIGHT");
  // At the limits a point becomes about 0.14 or 33.3 pixels. RunPlot tests whether --dpi was given
  // at all, so the default of 72 is applied there and not here.
  command
      ->add_option("--dpi", options->dpi,
                   "Pixels per inch of a PNG (default 72): text and lines grow with it")
      ->check(CLI::Range(10.0, 2400.0));
  command
      ->add_option("--xlim", options->x_range,
                   "Range of the horizontal axis (wavelengths or sample numbers)")
      ->type_name("LOW,HIGH");
  command->add_option("--ylim", options->y_range, "Range of the value axis")->type_name("LOW,HIGH");
  command->footer(
      "Give --index and --name as often as needed; the spectra are drawn in that order.\n"
      "Text is 13 points high at every size; in a plot narrower than 560 points the legend\n"
      "stands below the axes. Without --ylim the value axis does not run below 0 unless a\n"
      "value does.");
  command->callback([options] { RunPlot(*options); });
}

}  // namespace varnholt::tool
