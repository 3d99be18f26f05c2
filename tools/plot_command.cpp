// varnholt plot LIBRARY (--index N | --name NAME)... -o FILE.svg|FILE.png: a
// line plot of one or several spectra.

#include <CLI/CLI.hpp>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "output_file.h"
#include "png_render.h"
#include "spectral_library.h"
#include "spectrum_choice_options.h"
#include "svg_plot.h"
#include "tool_error.h"

namespace varnholt::tool {
namespace {

// CLI11 fills this during parsing and RunPlot reads it afterwards. Options are bound to its
// members by reference, so the struct has to stay at one address in between. The three pointers
// are not owned.
struct PlotOptions {
  std::string library;
  std::vector<std::int64_t> indices;
  std::vector<std::string> names;
  std::string output;
  std::string title;
  bool scaled = false;
  CLI::Option* index_option = nullptr;
  CLI::Option* name_option = nullptr;
  CLI::App* command = nullptr;
};

// The spectra in the order the command line names them, --index and --name
// mixed.
std::vector<SpectrumChoice> Choices(const PlotOptions& options) {
  // Two separate value lists lose the order between them, so the parse order is replayed with a
  // cursor into each. With --name A --index 3 --name B the lists are {A, B} and {3}, and the
  // entries name, index, name yield A, 3, B. Other options, such as -o, match neither branch.
  std::vector<SpectrumChoice> choices;
  std::size_t next_index = 0;
  std::size_t next_name = 0;
  for (const CLI::Option* option : options.command->parse_order()) {
    if (option == options.index_option && next_index < options.indices.size()) {
      choices.push_back({options.indices[next_index++], std::nullopt});
    } else if (option == options.name_option && next_name < options.names.size()) {
      choices.push_back({std::nullopt, options.names[next_name++]});
    }
  }
  return choices;
}

enum class ImageFormat { kSvg, kPng };

// The format that the output's extension names; anything else is refused.
ImageFormat FormatOf(const std::string& path) {
  // Lower case makes plot.PNG count as .png. A path without an extension gives an empty string
  // here and is refused too.
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".svg") return ImageFormat::kSvg;
  if (extension == ".png") return ImageFormat::kPng;
  throw UsageError("plot: the output must end in .svg or .png, saw '" + path + "'");
}

// The choices and the output format are checked before the library is opened, so a wrong command
// line fails without reading it.
void RunPlot(const PlotOptions& options) {
  const std::vector<SpectrumChoice> choices = Choices(options);
  if (choices.empty())
    throw UsageError("plot: choose one or more spectra with --index N or --name NAME");
  const ImageFormat format = FormatOf(options.output);
  SpectralLibrary library(options.library, options.scaled);

  LinePlot plot;
  plot.title = options.title.empty() ? std::filesystem::path(library.path()).filename().string()
                                     : options.title;
  plot.x_label = library.AxisLabel();
  plot.y_label = library.ValueLabel();
  plot.integer_x = !library.HasWavelengths();
  for (const SpectrumChoice& choice : choices) {
    Spectrum spectrum = library.Read(choice);
    const std::string name =
        spectrum.name.empty() ? "spectrum " + std::to_string(spectrum.index) : spectrum.name;
    // This only warns: the spectrum still becomes a series of the plot. A spectrum with no values
    // at all is reported too, since 0 equals 0.
    if (spectrum.MissingCount() == spectrum.values.size()) {
      std::cerr << "varnholt: warning: " << name << " has no values to show\n";
    }
    // Missing values are drawn as gaps.
    for (std::size_t i = 0; i < spectrum.values.size(); ++i) {
      // NaN is not finite, so it counts as missing whatever number the file held there. This has
      // to happen before the values are moved into the series.
      if (spectrum.missing[i]) spectrum.values[i] = std::numeric_limits<double>::quiet_NaN();
    }
    plot.series.push_back({name, std::move(spectrum.wavelengths), std::move(spectrum.values)});
  }
  if (const std::string note = library.WavelengthNote(); !note.empty()) {
    std::cerr << "varnholt: note: " << note << "\n";
  }
  const std::string svg = RenderSvgPlot(plot);
  const std::vector<std::string> own_files = {library.path(), library.header().header_path};
  // The PNG is rendered while the arguments are evaluated, so a rendering failure throws before
  // WriteOutputFile is entered.
  WriteOutputFile(options.output, format == ImageFormat::kSvg ? svg : RenderPng(svg), own_files);
  std::cout << "wrote " << options.output << ": " << plot.series.size()
            << (plot.series.size() == 1 ? " spectrum" : " spectra") << " of " << library.path()
            << "\n";
}

}  // namespace

void AddPlotCommand(CLI::App& app) {
  // Parsing happens after this function has returned. The callback's copy of the shared pointer
  // keeps the options alive until then.
  auto options = std::make_shared<PlotOptions>();
  CLI::App* command = app.add_subcommand(
      "plot", "Plots one or several spectra of a spectral library as an SVG or PNG file.");
  options->command = command;
  command
      ->add_option("LIBRARY", options->library, "Spectral library data file (its header beside it)")
      ->required();
  // One value per flag: a vector option would otherwise go on taking arguments, and --index 3
  // followed by the library path would swallow the path. It also keeps the flags in step with the
  // values that Choices hands out.
  options->index_option = AddIndexOption(*command, options->indices)->allow_extra_args(false);
  options->name_option = AddNameOption(*command, options->names)->allow_extra_args(false);
  command->add_option("-o,--output", options->output, "File to write: FILE.svg or FILE.png")
      ->required();
  AddScaledFlag(*command, options->scaled);
  command->add_option("--title", options->title,
                      "Title above the plot (default: the library's file name)");
  command->footer(
      "Give --index and --name as often as needed; the spectra are drawn in that order.");
  command->callback([options] { RunPlot(*options); });
}

}  // namespace varnholt::tool
