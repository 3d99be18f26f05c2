// varnholt match LIBRARY (--csv F | --pixel IMAGE --x X --y Y | --from L --name N | --index I)
// Ranks the spectra of a library by how alike they are to one spectrum,
// through the core's measures; the library is resampled to the query's bands
// when their wavelengths differ.

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "commands/commands.h"
#include "commands/tool_error.h"
#include "identify/match.h"
#include "input/csv_spectra.h"
#include "input/identify_options.h"
#include "output/number_text.h"

namespace varnholt::tool {
namespace {

// One run's arguments, filled in by the CLI parser and read by RunMatch and QueryOf. An empty
// string means the option was not given. The query sources are tried in the order csv, pixel, then
// from or index.
struct MatchOptions {
  std::string library;
  std::string csv;
  std::string pixel;
  // Optional because 0 is a valid column, line and index, so a plain integer could not tell "not
  // given" from the first one.
  std::optional<std::int64_t> x;
  std::optional<std::int64_t> y;
  std::string from;
  std::string name;
  std::optional<std::int64_t> index;
  IdentifyArguments compare;
  std::size_t top = 5;
  bool json = false;
};

// Turns both ways a read can fail into a Failure that names the path: a bad status, or a good
// status with a problem text. Callers therefore get a library only when neither was reported.
LibrarySpectra ReadLibrary(const std::string& path, std::optional<double> ignore_value) {
  LibrarySpectra library;
  std::string problem;
  if (const Status status = ReadLibrarySpectra(path, ignore_value, library, problem); !status) {
    throw Failure("cannot read " + path + ": " + StatusText(status));
  }
  if (!problem.empty()) throw Failure(path + ": " + problem);
  return library;
}

// The query the options name, and a label for it.
QuerySpectrum QueryOf(const MatchOptions& options, const LibrarySpectra& library,
                      std::string& label) {
  // The order of these branches sets precedence; the parser's exclusions keep two sources from
  // arriving together.
  if (!options.csv.empty()) {
    const std::vector<CsvSpectrum> table = ReadCsvSpectra(options.csv);
    // A match has exactly one query, so an empty table is refused just like one of several
    // spectra.
    if (table.size() != 1) {
      throw Failure(options.csv + " holds " + std::to_string(table.size()) +
                    " spectra; give a table of one");
    }
    // Only band centres, their units and the values come from the table; every other field of the
    // query keeps its default.
    QuerySpectrum query;
    query.bands.bands.centres = table[0].wavelengths;
    query.bands.bands.units = table[0].units;
    query.values = table[0].values;
    // A spectrum named oak in leaf.csv is labelled "oak (leaf.csv)"; an unnamed one is labelled
    // "leaf.csv".
    label = table[0].name.empty() ? options.csv : table[0].name + " (" + options.csv + ")";
    return query;
  }
  if (!options.pixel.empty()) {
    if (!options.x || !options.y) throw UsageError("--pixel needs --x and --y");
    QuerySpectrum query;
    std::string problem;
    if (const Status status = PixelQuery(options.pixel, *options.x, *options.y, query, problem);
        !status) {
      throw Failure("cannot read " + options.pixel + ": " + StatusText(status));
    }
    if (!problem.empty()) throw Failure(options.pixel + ": " + problem);
    label = "pixel (" + std::to_string(*options.x) + ", " + std::to_string(*options.y) + ") of " +
            options.pixel;
    return query;
  }
  // Without --from, --index picks the query out of LIBRARY itself. MatchSpectrum is not told which
  // entry that was, so nothing here asks it to leave the query out of the ranking.
  const bool own = options.from.empty();
  if (own && !options.index) {
    throw UsageError(
        "give the spectrum to match: --csv FILE, --pixel IMAGE --x X --y Y, --from LIBRARY "
        "--name NAME, or --index I");
  }
  // Reads a second library only for --from. The references below then let one lookup serve both
  // cases without copying LIBRARY, and path keeps messages naming the file that was searched.
  const LibrarySpectra other = own ? LibrarySpectra{} : ReadLibrary(options.from, std::nullopt);
  const LibrarySpectra& source = own ? library : other;
  const std::string& path = own ? options.library : options.from;
  std::size_t index = 0;
  if (options.index) {
    // The sign is tested before the cast to an unsigned type. With 10 spectra, 0 to 9 pass while
    // -1 and 10 fail; an empty library refuses every index.
    if (*options.index < 0 || static_cast<std::size_t>(*options.index) >= source.count) {
      throw Failure(path + " has no spectrum " + std::to_string(*options.index) + "; it holds " +
                    std::to_string(source.count));
    }
    index = static_cast<std::size_t>(*options.index);
  } else {
    // Reached only with --from, since a run with neither --from nor --index was refused above.
    // When both --index and --name are given, the index decides and the name is not looked at.
    if (options.name.empty()) throw UsageError("--from needs --name or --index");
    // The name must match exactly, case included. If several spectra share it, the first is taken,
    // and --index is the way to reach the others.
    const auto found = std::find(source.names.begin(), source.names.end(), options.name);
    if (found == source.names.end())
      throw Failure(path + " has no spectrum named '" + options.name + "'");
    index = static_cast<std::size_t>(found - source.names.begin());
  }
  label = "'" + source.names[index] + "' (" + std::to_string(index) + ") of " + path;
  return LibraryQuery(source, index);
}

void RunMatch(const MatchOptions& options) {
  const CompareOptions compare = CompareOptionsOf(options.compare);
  // Checked before any file is read, so a bad count fails at once.
  if (options.top == 0) throw UsageError("--top must be at least 1");
  const LibrarySpectra library = ReadLibrary(options.library, options.compare.ignore_value);
  std::string label;
  const QuerySpectrum query = QueryOf(options, library, label);
  const MatchResult result = MatchSpectrum(library, query, compare, options.top);
  if (!result.ok())
    throw Failure("cannot match " + label + " against " + options.library + ": " + result.problem);

  // Stays empty when the bands already agree. Only the text output prints it; the JSON output
  // carries the plain "resampled" flag instead.
  std::string note;
  if (result.resampled) {
    note = "the library was resampled to the query's " +
           std::to_string(query.bands.bands.centres.size()) + " bands" +
           (result.resampling.fwhm_from_spacing
                ? " (the query gives no FWHM: each band's width is its band spacing)"
                : " (by the query's FWHM)");
  }
  if (options.json) {
    nlohmann::ordered_json out;
    out["library"] = options.library;
    out["query"] = label;
    out["method"] = options.compare.method;
    out["resampled"] = result.resampled;
    out["matches"] = nlohmann::ordered_json::array();
    for (std::size_t r = 0; r < result.ranking.best.size(); ++r) {
      const RankedSpectrum& ranked = result.ranking.best[r];
      nlohmann::ordered_json match;
      // Rank is the position in the list, so equal scores still get different ranks. The index
      // counts from 0 and can be passed back as --index: the first entry might show rank 1 and
      // index 41.
      match["rank"] = r + 1;
      match["index"] = ranked.index;
      match["name"] = library.names[ranked.index];
      // JSON has no number for infinity and the library would write null, so a score that is not
      // finite goes out as the string "inf". Readers of this field must accept both a number and a
      // string.
      if (std::isfinite(ranked.score)) {
        match["score"] = ranked.score;
      } else {
        match["score"] = "inf";
      }
      out["matches"].push_back(match);
    }
    out["unscored"] = nlohmann::ordered_json::array();
    // The unscored list holds indices into the library, turned into names here; the text output
    // gives only their count.
    for (std::size_t k : result.ranking.unscored) out["unscored"].push_back(library.names[k]);
    std::cout << out.dump(2) << "\n";
    return;
  }
  std::cout << "best matches of " << label << " by " << MethodText(compare.method) << "\n";
  if (!note.empty()) std::cout << note << "\n";
  std::cout << "rank\tscore\tindex\tname\n";
  for (std::size_t r = 0; r < result.ranking.best.size(); ++r) {
    const RankedSpectrum& ranked = result.ranking.best[r];
    std::cout << r + 1 << "\t" << FormatNumber(ranked.score) << "\t" << ranked.index << "\t"
              << library.names[ranked.index] << "\n";
  }
  if (!result.ranking.unscored.empty()) {
    const std::size_t n = result.ranking.unscored.size();
    std::cout << n << (n == 1 ? " spectrum has" : " spectra have")
              << " no score: under half of the bands compared, or under three, are held by both"
              << (compare.method == Method::kAngle ? ", or one is 0 throughout" : "") << "\n";
  }
}

}  // namespace

void AddMatchCommand(CLI::App& app) {
  // The parser writes to these fields and the callback reads them after this function has
  // returned, so they live on the heap and the callback's copy of the pointer keeps them alive.
  auto options = std::make_shared<MatchOptions>();
  CLI::App* command = app.add_subcommand(
      "match", "Ranks the spectra of a library by how alike they are to one spectrum.");
  command->add_option("LIBRARY", options->library, "Spectral library to search")->required();
  CLI::Option* csv =
      command->add_option("--csv", options->csv, "The spectrum: a CSV 'wavelength,<name>'");
  CLI::Option* pixel =
      command->add_option("--pixel", options->pixel, "The spectrum: a pixel of this image");
  command->add_option("--x", options->x, "The pixel's column, from 0");
  command->add_option("--y", options->y, "The pixel's line, from 0");
  CLI::Option* from = command->add_option(
      "--from", options->from, "The spectrum: one of this other library (with --name or --index)");
  command->add_option("--name", options->name, "The spectrum's name in the --from library");
  CLI::Option* index = command->add_option(
      "--index", options->index,
      "The spectrum's index (from 0) in the --from library, or in LIBRARY itself");
  // Exclusion works in both directions, so each pair is stated once. --from and --index are left
  // free to combine, because an index may point into the other library.
  csv->excludes(pixel, from, index);
  pixel->excludes(from, index);
  AddIdentifyOptions(*command, options->compare);
  // The help text takes its default from the field's current value, so the 5 set in MatchOptions
  // is the only place to change it.
  command->add_option("--top", options->top, "How many spectra to show")->capture_default_str();
  command->add_flag("--json", options->json, "Print the result as JSON");
  command->callback([options] { RunMatch(*options); });
}

}  // namespace varnholt::tool
