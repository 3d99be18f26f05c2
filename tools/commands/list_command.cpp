// varnholt list LIBRARY [--metadata]: index and name of every spectrum, and
// with --metadata the values its row of the library's metadata table holds.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "commands/commands.h"
#include "commands/tool_error.h"
#include "header/envi_codes.h"
#include "output/number_text.h"
#include "spectral/metadata_table.h"
#include "spectral_library.h"

namespace varnholt::tool {
namespace {

struct ListOptions {
  std::string library;
  bool metadata = false;
};

// The library's metadata table, or a note on standard error and nothing.
std::optional<MetadataTable> TableOf(const SpectralLibrary& library) {
  // The reader fills in one name per table row; here just their number is used, to compare it with
  // the library's count.
  std::vector<std::string> names;
  MetadataTable table;
  std::string problem;
  const Status status = ReadMetadataTable(library.path(), names, table, problem);
  // A library without a table is an ordinary case and gets a note. Any other failed status ends
  // the command with a Failure.
  if (status.reason == Reason::kNoDataFile) {
    std::cerr << "varnholt: note: " << library.path() << " has no metadata table ("
              << MetadataTablePath(library.path()) << ")\n";
    return std::nullopt;
  }
  if (!status) {
    throw Failure("cannot read " + MetadataTablePath(library.path()) + ": " +
                  (problem.empty() ? StatusText(status) : problem));
  }
  // The table is returned in spite of the mismatch, so it may hold fewer rows than there are
  // spectra; RunList checks the row before it uses it.
  if (names.size() != static_cast<std::size_t>(library.Count())) {
    std::cerr << "varnholt: warning: " << MetadataTablePath(library.path()) << " has "
              << names.size() << " rows for " << library.Count() << " spectra\n";
  }
  return table;
}

// Builds the closing line of the list. The wavelength range and the units appear only where the
// library has wavelengths.
std::string SummaryLine(const SpectralLibrary& library) {
  const ST_ImageHeaderInfo& info = library.info();
  const std::int64_t count = library.Count();
  std::string line = std::to_string(count) + (count == 1 ? " spectrum" : " spectra") + " of " +
                     std::to_string(info.samples) + " samples, data type " +
                     DataTypeText(info.data_type) + ", byte order " +
                     ByteOrderText(info.byte_order);
  if (library.HasWavelengths()) {
    // The smallest and largest are searched for, since the wavelengths of a library need not
    // increase.
    const auto [low, high] = std::minmax_element(info.wavelength.begin(), info.wavelength.end());
    line += ", wavelength " + FormatNumber(*low) + " to " + FormatNumber(*high);
    const std::string units = library.file().Decoded(info.wavelength_units);
    if (!units.empty()) line += " " + units;
  }
  return line;
}

// Prints the spectra in one pass while it watches for a repeated name, then the summary, and the
// notes about names last, where a long list does not push them out of sight.
void RunList(const ListOptions& options) {
  const SpectralLibrary library(options.library, false);
  const std::int64_t count = library.Count();
  // Digits of the last index, but at least the 5 letters of "index": 1000000 spectra end at index
  // 999999, so the column is 6 wide and the heading gets one blank. An empty library counts as
  // index 0 to avoid the -1.
  const std::size_t width =
      std::max<std::size_t>(std::to_string(count > 0 ? count - 1 : 0).size(), 5);
  std::cout << std::string(width - 5, ' ') << "index  name\n";
  const std::optional<MetadataTable> table =
      options.metadata ? TableOf(library) : std::optional<MetadataTable>();
  // Maps a name to the index where it first appeared.
  std::map<std::string, std::int64_t> seen;
  std::string repeated;
  std::int64_t first = 0, second = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::string index = std::to_string(i);
    const std::string name = library.NameOf(i);
    // Nameless spectra are left out, or two of them would be reported as sharing a name.
    if (!name.empty()) {
      const auto [place, fresh] = seen.emplace(name, i);
      // emplace leaves an existing entry alone, so place->second is still the first index. Only
      // the first repetition is kept: names A, B, A, B are reported as spectra 0 and 2 sharing A.
      if (!fresh && repeated.empty()) repeated = name, first = place->second, second = i;
    }
    std::cout << std::string(width - index.size(), ' ') << index << "  "
              << (name.empty() ? UnnamedSpectrumName(i) + " (no name in the header)" : name)
              << "\n";
    // Rows belong to spectra by position; a spectrum past the last row has no metadata to show.
    if (!table || static_cast<std::size_t>(i) >= table->rows.size()) continue;
    for (std::size_t k = 0; k < table->keys.size(); ++k) {
      const std::string& value = table->rows[static_cast<std::size_t>(i)][k];
      // Empty fields are skipped. The others are indented two blanks deeper than the names, which
      // begin at width + 2.
      if (!value.empty()) {
        std::cout << std::string(width + 4, ' ') << table->keys[k] << ": " << value << "\n";
      }
    }
  }
  std::cout << library.path() << ": " << SummaryLine(library) << "\n";
  const std::size_t names = library.info().spectra_names.size();
  // A header may list more names than the data has spectra; the loop above stops at the count, so
  // the surplus is mentioned here.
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

// The shared options live on in the callback, which the parser runs once LIBRARY and the flag are
// stored.
void AddListCommand(CLI::App& app) {
  auto options = std::make_shared<ListOptions>();
  CLI::App* command = app.add_subcommand(
      "list", "Lists the index and name of every spectrum of a spectral library.");
  command
      ->add_option("LIBRARY", options->library, "Spectral library data file (its header beside it)")
      ->required();
  command->add_flag("--metadata", options->metadata,
                    "Under each name, the values of its row of the library's metadata table "
                    "(NAME.metadata.csv)");
  command->callback([options] { RunList(*options); });
}

}  // namespace varnholt::tool
