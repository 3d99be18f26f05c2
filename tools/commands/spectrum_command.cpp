// varnholt spectrum LIBRARY (--index N | --name NAME) [--csv] [--scaled]: one
// spectrum's wavelength and value pairs.

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "commands/spectrum_choice_options.h"
#include "commands/tool_error.h"
#include "output/spectrum_output.h"
#include "spectral_library.h"

namespace varnholt::tool {
namespace {

// Filled by the parser and read by RunSpectrum once parsing has succeeded.
struct SpectrumOptions {
  std::string library;
  // Optional keeps "not given" apart from index 0, which is a valid choice; the same holds for an
  // empty name.
  std::optional<std::int64_t> index;
  std::optional<std::string> name;
  bool csv = false;
  bool scaled = false;
  bool raw = false;
};

// The parser already refuses --index together with --name, so only the case of neither is left to
// check here, before the library is opened.
void RunSpectrum(const SpectrumOptions& options) {
  if (!options.index && !options.name)
    throw UsageError("spectrum: choose the spectrum with --index N or --name NAME");
  SpectralLibrary library(options.library, options.scaled, options.raw);
  const Spectrum spectrum = library.Read({options.index, options.name});
  // Notes go to standard error, so that piped CSV output holds nothing but the table.
  if (const std::string note = library.WavelengthNote(); !note.empty()) {
    std::cerr << "varnholt: note: " << note << "\n";
  }
  if (options.csv) {
    PrintSpectrumCsv(std::cout, spectrum);
    // Flushed first, so the rows are out before the count of missing values follows on standard
    // error.
    std::cout.flush();
    NoteLeftOut(spectrum.MissingCount(), spectrum.values.size());
    return;
  }
  std::cout << "spectrum " << spectrum.index;
  if (!spectrum.name.empty()) std::cout << " '" << spectrum.name << "'";
  std::cout << " of " << library.path() << ", " << spectrum.values.size() << " samples\n";
  // The last field is true when the library has no wavelengths.
  const AxisText axis{library.AxisLabel(), library.file().Decoded(library.info().wavelength_units),
                      !library.HasWavelengths()};
  PrintSpectrumTable(std::cout, axis, library.ValueLabel(), spectrum);
}

}  // namespace

void AddSpectrumCommand(CLI::App& app) {
  // Parsing happens after this function has returned; the callback's copy of the pointer keeps the
  // bound fields alive until then.
  auto options = std::make_shared<SpectrumOptions>();
  CLI::App* command = app.add_subcommand(
      "spectrum",
      "Prints one spectrum of a spectral library: wavelength and value pairs, minimum, maximum.");
  command
      ->add_option("LIBRARY", options->library, "Spectral library data file (its header beside it)")
      ->required();
  CLI::Option* index = AddIndexOption(*command, options->index);
  CLI::Option* name = AddNameOption(*command, options->name);
  // CLI11 applies an exclusion in both directions, whichever option comes first.
  index->excludes(name);
  command->add_flag("--csv", options->csv,
                    "Print a \"wavelength,value\" heading and rows only, for other tools");
  CLI::Option* scaled = AddScaledFlag(*command, options->scaled);
  // Raw values are the stored ones, so dividing them by the scale factor would contradict the
  // flag.
  AddRawFlag(*command, options->raw)->excludes(scaled);
  command->footer(
      "Values equal to the header's data ignore value, bands that bbl marks bad (0) and NaN are "
      "missing:\nleft out of the minimum and maximum, shown as -, empty in the CSV (counted on "
      "standard error).");
  command->callback([options] { RunSpectrum(*options); });
}

}  // namespace varnholt::tool
