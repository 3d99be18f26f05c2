// varnholt list LIBRARY: index and name of every spectrum.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "header/envi_codes.h"
#include "output/number_text.h"
#include "spectral_library.h"

namespace varnholt::tool {
namespace {

struct ListOptions {
  std::string library;
};

std::string SummaryLine(const SpectralLibrary& library) {
  const ST_ImageHeaderInfo& info = library.info();
  const std::int64_t count = library.Count();
  std::string line = std::to_string(count) + (count == 1 ? " spectrum" : " spectra") + " of " +
                     std::to_string(info.samples) + " samples, data type " +
                     DataTypeText(info.data_type) + ", byte order " +
                     ByteOrderText(info.byte_order);
  if (library.HasWavelengths()) {
    const auto [low, high] = std::minmax_element(info.wavelength.begin(), info.wavelength.end());
    line += ", wavelength " + FormatNumber(*low) + " to " + FormatNumber(*high);
    const std::string units = library.file().Decoded(info.wavelength_units);
    if (!units.empty()) line += " " + units;
  }
  return line;
}

void RunList(const ListOptions& options) {
  const SpectralLibrary library(options.library, false);
  const std::int64_t count = library.Count();
  const std::size_t width =
      std::max<std::size_t>(std::to_string(count > 0 ? count - 1 : 0).size(), 5);
  std::cout << std::string(width - 5, ' ') << "index  name\n";
  std::map<std::string, std::int64_t> seen;
  std::string repeated;
  std::int64_t first = 0, second = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::string index = std::to_string(i);
    const std::string name = library.NameOf(i);
    if (!name.empty()) {
      const auto [place, fresh] = seen.emplace(name, i);
      if (!fresh && repeated.empty()) repeated = name, first = place->second, second = i;
    }
    std::cout << std::string(width - index.size(), ' ') << index << "  "
              << (name.empty() ? UnnamedSpectrumName(i) + " (no name in the header)" : name)
              << "\n";
  }
  std::cout << library.path() << ": " << SummaryLine(library) << "\n";
  const std::size_t names = library.info().spectra_names.size();
  if (names > static_cast<std::size_t>(count)) {
    std::cout << "the header lists " << names << " spectra names; the names past the " << count
              << " spectra have no data\n";
  }
  if (!repeated.empty()) {
    std::cerr << "varnholt: warning: spectra " << first << " and " << second
              << " have the same name, '" << repeated
              << "'; chosen by that name, the first is taken\n";
  }
}

}  // namespace

void AddListCommand(CLI::App& app) {
  auto options = std::make_shared<ListOptions>();
  CLI::App* command = app.add_subcommand(
      "list", "Lists the index and name of every spectrum of a spectral library.");
  command
      ->add_option("LIBRARY", options->library, "Spectral library data file (its header beside it)")
      ->required();
  command->callback([options] { RunList(*options); });
}

}  // namespace varnholt::tool
