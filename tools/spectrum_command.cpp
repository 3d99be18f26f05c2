// varnholt spectrum LIBRARY (--index N | --name NAME) [--csv]: one spectrum's
// wavelength and value pairs.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <string>

#include "commands.h"
#include "number_text.h"
#include "spectral_library.h"
#include "spectrum_choice_options.h"
#include "tool_error.h"

namespace varnholt::tool {
namespace {

// Filled while the command line is parsed and read when the callback runs. The optionals tell "not
// given" apart from index 0 or an empty name.
struct SpectrumOptions {
  std::string library;
  std::optional<std::int32_t> index;
  std::optional<std::string> name;
  bool csv = false;
};

// Exact comparison works because the extreme is a copy of one of the values. With ties the first
// sample is named: for 0.2, 0.5, 0.5 the maximum is placed at the second. A NaN extreme has no
// place, so the text is empty.
std::string WhereText(const SpectralLibrary& library, const Spectrum& spectrum, double extreme) {
  if (std::isnan(extreme)) return "";
  const auto at = std::find(spectrum.values.begin(), spectrum.values.end(), extreme);
  if (at == spectrum.values.end()) return "";
  const std::size_t i = static_cast<std::size_t>(at - spectrum.values.begin());
  if (!library.HasWavelengths()) return " at sample " + FormatNumber(spectrum.wavelengths[i]);
  const std::string& units = library.info().wavelength_units;
  return " at " + FormatNumber(spectrum.wavelengths[i]) + (units.empty() ? "" : " " + units);
}

// The heading is the same for libraries without usable wavelengths; the first column then holds
// sample numbers.
void PrintCsv(const Spectrum& spectrum, std::int32_t data_type) {
  std::cout << "wavelength,value\n";
  for (std::size_t i = 0; i < spectrum.values.size(); ++i) {
    std::cout << FormatNumber(spectrum.wavelengths[i]) << ","
              << FormatSample(spectrum.values[i], data_type) << "\n";
  }
}

void PrintTable(const SpectralLibrary& library, const Spectrum& spectrum) {
  const std::int32_t data_type = library.info().data_type;
  std::cout << "spectrum " << spectrum.index;
  if (!spectrum.name.empty()) std::cout << " '" << spectrum.name << "'";
  std::cout << " of " << library.path() << ", " << spectrum.values.size() << " samples\n";

  const std::string x_heading = library.AxisLabel();
  const std::string y_heading = "value";
  // Widths start at the headings and only grow, so the subtractions in line below cannot wrap
  // around.
  std::size_t x_width = x_heading.size();
  std::size_t y_width = y_heading.size();
  // Rows are kept as text first, since the column widths are known only after the last one is
  // formatted.
  std::vector<std::pair<std::string, std::string>> rows;
  for (std::size_t i = 0; i < spectrum.values.size(); ++i) {
    rows.emplace_back(FormatNumber(spectrum.wavelengths[i]),
                      FormatSample(spectrum.values[i], data_type));
    x_width = std::max(x_width, rows.back().first.size());
    y_width = std::max(y_width, rows.back().second.size());
  }
  // Right-aligns both columns: under a 10-character heading, "450" gets 7 spaces before it.
  const auto line = [&](const std::string& x, const std::string& y) {
    std::cout << std::string(x_width - x.size(), ' ') << x << "  "
              << std::string(y_width - y.size(), ' ') << y << "\n";
  };
  line(x_heading, y_heading);
  for (const auto& [x, y] : rows) line(x, y);
  // CSLISpectral lets a NaN replace both running extremes, so one NaN sample
  // (some libraries mark missing points so) would hide them; the extremes
  // shown are then those of the numbers, and the NaNs are counted.
  double min_value = spectrum.min_value;
  double max_value = spectrum.max_value;
  const auto nans = std::count_if(spectrum.values.begin(), spectrum.values.end(),
                                  [](double v) { return std::isnan(v); });
  if (nans > 0) {
    // NaN here stands for "no number seen yet". For NaN, 3, 1 the minimum goes to 3 and then 1,
    // while the maximum stays at 3. If all values are NaN both remain NaN and WhereText adds no
    // place.
    min_value = max_value = std::numeric_limits<double>::quiet_NaN();
    for (double v : spectrum.values) {
      if (std::isnan(v)) continue;
      // The isnan test is needed because v < NaN is false, so the first number would never be
      // taken.
      if (std::isnan(min_value) || v < min_value) min_value = v;
      if (std::isnan(max_value) || v > max_value) max_value = v;
    }
  }
  std::cout << "minimum " << FormatSample(min_value, data_type)
            << WhereText(library, spectrum, min_value) << "\n";
  std::cout << "maximum " << FormatSample(max_value, data_type)
            << WhereText(library, spectrum, max_value) << "\n";
  if (nans > 0) std::cout << nans << " of the values are NaN\n";
}

void RunSpectrum(const SpectrumOptions& options) {
  // Parsing rejects both options together but not their absence; without this test Resolve would
  // quietly pick index 0.
  if (!options.index && !options.name)
    throw UsageError("spectrum: choose the spectrum with --index N or --name NAME");
  const SpectralLibrary library(options.library, "spectrum");
  const Spectrum spectrum = library.Read({options.index, options.name});
  // Goes to stderr so that CSV output on stdout holds only the heading and rows.
  if (const std::string note = library.WavelengthNote(); !note.empty()) {
    std::cerr << "varnholt: note: " << note << "\n";
  }
  if (options.csv) {
    PrintCsv(spectrum, library.info().data_type);
  } else {
    PrintTable(library, spectrum);
  }
}

}  // namespace

void AddSpectrumCommand(CLI::App& app) {
  // Shared ownership, because CLI11 keeps references to these fields and writes them during
  // parsing, after this function has returned. The callback's copy of the pointer keeps them
  // alive.
  auto options = std::make_shared<SpectrumOptions>();
  CLI::App* command = app.add_subcommand(
      "spectrum",
      "Prints one spectrum of a spectral library: wavelength and value pairs, minimum, maximum.");
  command
      ->add_option("LIBRARY", options->library, "Spectral library data file (its header beside it)")
      ->required();
  CLI::Option* index = AddIndexOption(*command, options->index);
  CLI::Option* name = AddNameOption(*command, options->name);
  // Giving both options is a parse error, so RunSpectrum never has to rank a name against an
  // index.
  index->excludes(name);
  command->add_flag("--csv", options->csv,
                    "Print a \"wavelength,value\" heading and rows only, for other tools");
  command->callback([options] { RunSpectrum(*options); });
}

}  // namespace varnholt::tool
