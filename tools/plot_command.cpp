// varnholt plot LIBRARY (--index N | --name NAME)... -o FILE.svg: a line
// plot of one or several spectra.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "spectral_library.h"
#include "spectrum_choice_options.h"
#include "svg_plot.h"
#include "tool_error.h"

namespace varnholt::tool {
namespace {

struct PlotOptions {
  std::string library;
  std::vector<std::int32_t> indices;
  std::vector<std::string> names;
  std::string output;
  std::string title;
  CLI::Option* index_option = nullptr;
  CLI::Option* name_option = nullptr;
  CLI::App* command = nullptr;
};

// The spectra in the order the command line names them, --index and --name
// mixed.
std::vector<SpectrumChoice> Choices(const PlotOptions& options) {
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

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw Failure("cannot write " + path);
}

void RunPlot(const PlotOptions& options) {
  const std::vector<SpectrumChoice> choices = Choices(options);
  if (choices.empty())
    throw UsageError("plot: choose one or more spectra with --index N or --name NAME");
  const SpectralLibrary library(options.library, "plot");

  LinePlot plot;
  plot.title = options.title.empty() ? std::filesystem::path(library.path()).filename().string()
                                     : options.title;
  plot.x_label = library.AxisLabel();
  plot.y_label = "value";
  for (const SpectrumChoice& choice : choices) {
    Spectrum spectrum = library.Read(choice);
    const std::string name =
        spectrum.name.empty() ? "spectrum " + std::to_string(spectrum.index) : spectrum.name;
    plot.series.push_back({name, std::move(spectrum.wavelengths), std::move(spectrum.values)});
  }
  if (const std::string note = library.WavelengthNote(); !note.empty()) {
    std::cerr << "varnholt: note: " << note << "\n";
  }
  WriteText(options.output, RenderSvgPlot(plot));
  std::cout << "wrote " << options.output << ": " << plot.series.size()
            << (plot.series.size() == 1 ? " spectrum" : " spectra") << " of " << library.path()
            << "\n";
}

}  // namespace

void AddPlotCommand(CLI::App& app) {
  auto options = std::make_shared<PlotOptions>();
  CLI::App* command = app.add_subcommand(
      "plot", "Plots one or several spectra of a spectral library as an SVG file.");
  options->command = command;
  command
      ->add_option("LIBRARY", options->library, "Spectral library data file (its header beside it)")
      ->required();
  options->index_option = AddIndexOption(*command, options->indices)->allow_extra_args(false);
  options->name_option = AddNameOption(*command, options->names)->allow_extra_args(false);
  command->add_option("-o,--output", options->output, "SVG file to write")->required();
  command->add_option("--title", options->title,
                      "Title above the plot (default: the library's file name)");
  command->footer(
      "Give --index and --name as often as needed; the spectra are drawn in that order.");
  command->callback([options] { RunPlot(*options); });
}

}  // namespace varnholt::tool
