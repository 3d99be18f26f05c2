// varnholt make-library OUT.sli [--csv FILE | --from LIBRARY [--index N]... [--name NAME]...
//                                | --import FILE_OR_DIR...]...
// Makes a new ENVI spectral library from CSV tables, from spectra of other
// libraries and from spectrum files of other formats (imported by the core),
// through the library's writer; their metadata goes into the library's
// metadata table.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/tool_error.h"
#include "header/envi_codes.h"
#include "header/header_text.h"
#include "header/number_forms.h"
#include "input/csv_spectra.h"
#include "input/import_options.h"
#include "input/pending_spectra.h"
#include "output/number_text.h"
#include "output/output_file.h"
#include "spectral/library_merge.h"
#include "spectral/library_writer.h"
#include "spectral/metadata_table.h"
#include "spectral/sample_conversion.h"
#include "spectral_library.h"

namespace varnholt::tool {
namespace {

// The parser collects the values of each repeatable option in a list of its own, which loses how
// --csv, --from, --index and --name were mixed; OrderedRequests restores that. The optional fields
// tell an option left out from one given its default, so --byte-order 0 holds even against big
// endian libraries.
struct MakeLibraryOptions {
  std::string out;
  std::vector<std::string> csv;
  std::vector<std::string> from;
  std::vector<std::int32_t> index;
  std::vector<std::string> name;
  std::vector<std::string> rename;
  std::optional<std::int32_t> data_type;
  std::optional<int> byte_order;
  std::optional<std::string> units;
  std::optional<std::string> description;
  std::optional<std::string> delimiter;
  bool sort = false;
  bool force = false;
  ImportOptions import;
};

// A source as the command line gives it, in order; the spectra chosen of a
// library follow its --from.
struct SourceRequest {
  // With neither this nor is_import set, the source is a CSV table.
  bool is_library = false;
  bool is_import = false;  // the --import files, at the place of the first
  std::string path;
  std::vector<std::optional<std::int32_t>> indexes;  // nullopt: see names
  std::vector<std::string> names;
  // True takes the next entry of names, false the next of indexes. --index 3 --name A --index 0
  // gives the flags false, true, false with indexes {3, 0} and names {A}, from which
  // AddLibrarySpectra rebuilds the order.
  std::vector<bool> by_name;  // per choice, in order
};

// A request once it is opened. It stands at the same position in sources as its request in
// requests, and PendingSpectrum::source holds that position, so neither list may be reordered
// after collecting.
struct Source {
  bool is_library = false;
  bool is_import = false;
  ImportedSpectra imported;  // its spectra moved out; the rest stays
  bool missing = false;      // some imported value is missing
  std::string path;
  // Set for library sources and null for the others. It stays open until FillSamples reads the
  // samples, and RunMakeLibrary keeps plain pointers to it, so the sources have to outlive those.
  std::unique_ptr<SpectralLibraryFile> library;
  std::string csv_units;  // what a CSV table's wavelength heading names, as ENVI writes it
};

// Walks the options in the order they were parsed and pairs the k-th entry of an option with the
// k-th value of its list. "--from A --index 2 --csv t.csv" gives two requests: library A with
// index 2, then the table.
std::vector<SourceRequest> OrderedRequests(const CLI::App& command,
                                           const MakeLibraryOptions& options) {
  std::vector<SourceRequest> requests;
  std::map<std::string, std::size_t> taken;  // values of each option used so far
  for (const CLI::Option* option : command.parse_order()) {
    const std::string name = option->get_name();
    // The old count is the position of this value: 0 for an option's first, 1 for its second.
    const std::size_t k = taken[name]++;
    if (name == "--csv") {
      requests.push_back({false, false, options.csv.at(k), {}, {}, {}});
    } else if (name == "--from") {
      requests.push_back({true, false, options.from.at(k), {}, {}, {}});
    } else if (name == "--import" && k == 0) {
      // One RunImport call reads all the import paths together, so the first --import makes the
      // request and later ones add none.
      requests.push_back({false, true, {}, {}, {}, {}});
    } else if (name == "--index" || name == "--name") {
      // Only the request just before counts. "--from A --csv t.csv --index 2" is refused, not
      // applied to A.
      if (requests.empty() || !requests.back().is_library) {
        throw UsageError(name + " chooses spectra of the --from LIBRARY before it");
      }
      SourceRequest& library = requests.back();
      if (name == "--index") {
        // Stored in step with by_name, which gets exactly one flag for a choice of either kind.
        library.indexes.push_back(options.index.at(k));
        library.by_name.push_back(false);
      } else {
        library.names.push_back(options.name.at(k));
        library.by_name.push_back(true);
      }
    }
  }
  return requests;
}

// Turns a --name into an index, so that choices by name and by index go the same way from there
// on. An unknown name ends the command.
std::int32_t ResolveName(const SpectralLibraryFile& library, const std::string& name) {
  const std::optional<std::int32_t> found = library.IndexOfName(name);
  if (!found) {
    throw Failure("no spectrum named " + Quoted(name) + " in " + library.data_path() +
                  ", see 'varnholt list'");
  }
  return *found;
}

// One wavelength per sample: the header's, or none when it gives another
// number of them.
std::vector<double> WavelengthsOf(const SpectralLibraryFile& library) {
  const ST_ImageHeaderInfo& info = library.info();
  // A negative sample count is taken as 0, because cast to an unsigned size it would become a huge
  // number.
  if (info.wavelength.size() != static_cast<std::size_t>(std::max(info.samples, 0))) return {};
  return info.wavelength;
}

// Opens the library and adds an entry for each chosen spectrum, with its name, wavelengths and
// metadata but without values. Those are read later by FillSamples through source and index, which
// lets it read several spectra in one pass.
void AddLibrarySpectra(const SourceRequest& request, std::size_t position, Source& source,
                       std::vector<PendingSpectrum>& entries) {
  source.library = std::make_unique<SpectralLibraryFile>();
  OpenLibraryFile(request.path, *source.library);
  const SpectralLibraryFile& library = *source.library;
  const std::int32_t count = library.count();
  std::vector<std::int32_t> chosen;
  // Two cursors, one for each list of choices; a flag in by_name moves one of them. A spectrum
  // chosen twice is added twice.
  std::size_t by_index = 0;
  std::size_t by_name = 0;
  for (bool name : request.by_name) {
    if (name) {
      chosen.push_back(ResolveName(library, request.names[by_name++]));
    } else {
      const std::int32_t index = *request.indexes[by_index++];
      // Only the upper end is tested here, as the option's check turns negative numbers away while
      // parsing.
      if (index >= count) {
        throw Failure("no spectrum with index " + std::to_string(index) + " in " +
                      library.data_path() + ", which holds " + std::to_string(count));
      }
      chosen.push_back(index);
    }
  }
  // A --from without any choice takes the whole library, in its own order.
  if (request.by_name.empty()) {
    for (std::int32_t i = 0; i < count; ++i) chosen.push_back(i);
  }
  // Merely a warning, since another source may still bring spectra; CollectSpectra refuses when
  // none does.
  if (chosen.empty()) Warn(library.data_path() + " holds no spectra");

  const std::vector<double> wavelengths = WavelengthsOf(library);
  // The library's metadata table, where it has one that matches its spectra.
  std::vector<std::string> table_names;
  MetadataTable table;
  std::string problem;
  const Status table_status = ReadMetadataTable(library.data_path(), table_names, table, problem);
  // Rows are matched to spectra by position, so a table with another number of rows could attach
  // metadata to the wrong spectrum. It is left behind with a warning, while a library with no
  // table at all passes silently.
  const bool has_table = table_status.ok() && table_names.size() == static_cast<std::size_t>(count);
  if (table_status.ok() && !has_table) {
    Warn("the metadata table of " + library.data_path() + " has " +
         std::to_string(table_names.size()) + " rows for " + std::to_string(count) +
         " spectra; it is not carried");
  } else if (!table_status.ok() && table_status.reason != Reason::kNoDataFile) {
    Warn("cannot read the metadata table of " + library.data_path() + ": " +
         (problem.empty() ? StatusText(table_status) : problem) + "; it is not carried");
  }
  bool unnamed = false;
  for (std::int32_t index : chosen) {
    PendingSpectrum entry;
    entry.origin = library.data_path();
    entry.source = position;
    entry.index = index;
    entry.wavelengths = wavelengths;
    entry.samples = static_cast<std::size_t>(library.layout().samples);
    if (has_table) {
      const auto row = static_cast<std::size_t>(index);
      for (std::size_t k = 0; k < table.keys.size(); ++k) {
        // Empty fields are carried as well, so an entry from a library with a table has one pair
        // for each key.
        entry.metadata.emplace_back(table.keys[k], table.rows[row][k]);
      }
    }
    // The list of names may be shorter than the library. Such a spectrum is named after its index,
    // and a single warning after the loop covers them.
    if (static_cast<std::size_t>(index) < library.info().spectra_names.size()) {
      entry.name = library.NameOf(index);
    } else {
      entry.name = UnnamedSpectrumName(index);
      unnamed = true;
    }
    entries.push_back(std::move(entry));
  }
  if (unnamed) {
    Warn("the header of " + library.data_path() +
         " names fewer spectra than it holds; the others " +
         "are named 'spectrum N' after their index");
  }
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// Explains a refusal or failure of the writer in one line.
[[noreturn]] void Explain(const LibraryWriteResult& result, const LibraryContents& contents,
                          const std::vector<PendingSpectrum>& entries, const std::string& out) {
  // Throws on every path. result.spectrum indexes entries and contents alike, which holds because
  // RunMakeLibrary fills the names and samples in the order of entries.
  const std::string type = "data type " + DataTypeText(contents.data_type);
  switch (result.problem) {
    case LibraryProblem::kExists:
      throw Failure(result.path + " exists; pass --force to replace the library " + out);
    case LibraryProblem::kBadName:
      throw Failure(Describe(entries[result.spectrum]) +
                    ": a name holding a comma, a brace or a line break, or beginning or ending " +
                    "with a blank, does not read back from 'spectra names'; change it with " +
                    "--rename OLD=NEW");
    case LibraryProblem::kValueDoesNotFit: {
      const PendingSpectrum& entry = entries[result.spectrum];
      // Values lie spectrum after spectrum: with 100 samples each, sample 5 of spectrum 2 is at 2
      // * 100 + 5 = 205. The message counts from 1 and calls it sample 6.
      const double value = contents.values[result.spectrum * entry.samples + result.sample];
      throw Failure(Describe(entry) + ": sample " + std::to_string(result.sample + 1) +
                    (std::isnan(value) ? " is missing, which " + type + " cannot express"
                                       : " is " + FormatNumber(value) + ", which " + type +
                                             " cannot hold exactly") +
                    "; choose another --data-type");
    }
    case LibraryProblem::kIgnoreValueDoesNotFit:
      throw Failure("the data ignore value " + FormatNumber(*contents.data_ignore_value) +
                    " of the sources does not fit " + type + "; choose another --data-type");
    case LibraryProblem::kBadUnits:
      throw Failure("wavelength units " + Quoted(contents.wavelength_units) +
                    ": a brace, a line break or a blank at either end does not read back");
    case LibraryProblem::kBadDescription:
      throw Failure("the description may hold neither '}' nor a line break: " +
                    Quoted(contents.description) + "; give another with --description");
    case LibraryProblem::kPathIsHeader:
      throw Failure(out + " would be its own header; give the library another extension, " +
                    "such as .sli");
    case LibraryProblem::kTooLarge:
      throw Failure("too many spectra or samples for one library");
    case LibraryProblem::kNotFinite: {
      const std::string list = result.list;
      const std::vector<double>& values = list == "fwhm"  ? contents.fwhm
                                          : list == "bbl" ? contents.bbl
                                                          : contents.wavelengths;
      // The scale factor is a single number without a position, so the lists are not indexed for
      // it and its message gives no value number.
      const double value = list == "reflectance scale factor"
                               ? contents.reflectance_scale_factor.value_or(0.0)
                               : values[result.sample];
      throw Failure(list +
                    (list == "reflectance scale factor"
                         ? std::string()
                         : " value " + std::to_string(result.sample + 1)) +
                    " is " + FormatNumber(value) +
                    ": a header holds finite numbers only, which every reader can read back");
    }
    default:
      // Problems without a text of their own go on to the messages built from the status.
      break;
  }
  // Part of the library has already been replaced at this point, so the message below that nothing
  // was changed would be untrue. The command it suggests, OUT without sources, takes the resolving
  // branch of RunMakeLibrary.
  if (result.interrupted) {
    throw Failure("cannot write " + result.path + ": " + StatusText(result.status) + "; the " +
                  "replacement of " + out + " was interrupted after its first file: run " +
                  "'varnholt make-library " + out + "' to complete it");
  }
  throw Failure("cannot write " + (result.path.empty() ? out : result.path) + ": " +
                StatusText(result.status) + "; nothing was changed");
}

// The imported spectra, with their metadata; missing values become the
// value the importer declares for them.
void AddImportedSpectra(const ImportOptions& options, std::size_t position, Source& source,
                        std::vector<PendingSpectrum>& entries) {
  source.is_import = true;
  source.path = Joined(options.paths);
  source.imported = RunImport(options);
  ImportedSpectra& imported = source.imported;
  // Import units travel in the field for CSV headings, so ChooseFormat holds them against --units
  // in the same way.
  source.csv_units = imported.units;
  const std::size_t samples = imported.samples;
  for (std::size_t s = 0; s < imported.names.size(); ++s) {
    PendingSpectrum entry;
    entry.name = imported.names[s];
    entry.origin = imported.sources[s];
    entry.source = position;
    entry.samples = samples;
    entry.wavelengths = imported.wavelengths;
    // The importer's values are one flat array: with 50 samples, spectrum 2 takes positions 100 to
    // 149.
    const auto first = imported.values.begin() + static_cast<std::ptrdiff_t>(s * samples);
    entry.values.assign(first, first + static_cast<std::ptrdiff_t>(samples));
    // A missing value arrives as NaN and is stored as a number a header can declare. The flag
    // tells AddImportEntries to declare it; without that, readers would take the number for a
    // measurement.
    for (double& value : entry.values) {
      if (std::isnan(value)) {
        value = kImportIgnoreValue;
        source.missing = true;
      }
    }
    for (std::size_t k = 0; k < imported.metadata.keys.size(); ++k) {
      // Empty fields are dropped, so a spectrum without any metadata ends with an empty list, the
      // case MetadataOf looks for.
      if (!imported.metadata.rows[s][k].empty()) {
        entry.metadata.emplace_back(imported.metadata.keys[k], imported.metadata.rows[s][k]);
      }
    }
    entries.push_back(std::move(entry));
  }
  // Copied into the entries by now. The FWHM list is left in place because AddImportEntries still
  // needs it.
  imported.values.clear();
  imported.metadata.rows.clear();
}

// The spectra of every source, in command-line order, with their sources.
// The --delimiter given: a comma, a semicolon or a tab (as "tab" or the
// character).
std::optional<char> DelimiterOf(const MakeLibraryOptions& options) {
  // No delimiter given leaves the choice to the CSV reader.
  if (!options.delimiter) return std::nullopt;
  const std::string& given = *options.delimiter;
  if (given == "," || given == ";" || given == "\t") return given.front();
  // "\\t" is a backslash followed by the letter t, which is what arrives when the shell passes
  // '\t' on unchanged.
  if (given == "tab" || given == "\\t") return '\t';
  if (given == "comma") return ',';
  if (given == "semicolon") return ';';
  throw UsageError("make-library: --delimiter takes ',', ';' or tab, saw " + Quoted(given));
}

// A CSV spectrum whose wavelengths do not increase is kept in its order (an
// ENVI library may hold any), or with --sort put in increasing order.
void Order(const std::string& path, CsvSpectrum& csv, bool sort, bool& warned) {
  // 0 means the wavelengths increase; any other value is the line the warning points to.
  if (csv.unordered_line == 0) return;
  if (!sort) {
    // The caller shares the flag among the spectra of one table, so a table with 200 unordered
    // columns warns once.
    if (!warned) {
      Warn(path + ":" + std::to_string(csv.unordered_line) +
           ": the wavelengths do not increase; the library keeps them in this order (--sort "
           "sorts them)");
    }
    warned = true;
    return;
  }
  // Sorts positions instead of the values, so that wavelengths and values can be moved in the same
  // way: wavelengths 3, 1, 2 give the order 1, 2, 0. The stable sort keeps rows of equal
  // wavelength as they stood in the file.
  std::vector<std::size_t> order(csv.wavelengths.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return csv.wavelengths[a] < csv.wavelengths[b];
  });
  std::vector<double> wavelengths, values;
  for (const std::size_t i : order) {
    wavelengths.push_back(csv.wavelengths[i]);
    values.push_back(csv.values[i]);
  }
  csv.wavelengths = std::move(wavelengths);
  csv.values = std::move(values);
}

// Reads the sources in command-line order into one list, which fixes the order of spectra in the
// new library. Spectra of one source end up side by side, and FillSamples makes use of that.
std::vector<PendingSpectrum> CollectSpectra(const MakeLibraryOptions& options,
                                            const std::vector<SourceRequest>& requests,
                                            std::vector<Source>& sources) {
  std::vector<PendingSpectrum> spectra;
  // Sized once up front, so the references to sources[i] handed out below stay valid through the
  // loop.
  sources.resize(requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    sources[i].is_library = requests[i].is_library;
    sources[i].path = requests[i].path;
    if (requests[i].is_library) {
      AddLibrarySpectra(requests[i], i, sources[i], spectra);
      continue;
    }
    if (requests[i].is_import) {
      AddImportedSpectra(options.import, i, sources[i], spectra);
      continue;
    }
    bool warned = false;
    for (CsvSpectrum& csv : ReadCsvSpectra(requests[i].path, DelimiterOf(options))) {
      // Set again for each spectrum of the table; the last one's units stand.
      sources[i].csv_units = csv.units;
      Order(requests[i].path, csv, options.sort, warned);
      PendingSpectrum spectrum;
      spectrum.name = std::move(csv.name);
      spectrum.origin = requests[i].path;
      spectrum.source = i;
      // Counted before the next statement moves the values away.
      spectrum.samples = csv.values.size();
      spectrum.values = std::move(csv.values);
      spectrum.wavelengths = std::move(csv.wavelengths);
      spectra.push_back(std::move(spectrum));
    }
  }
  // Later steps take spectra.front() without asking, so an empty list has to end here.
  if (spectra.empty()) throw Failure("the sources hold no spectra");
  return spectra;
}

// Reduces the header's value to 0 or 1 for the comparisons in ChooseFormat and FillSamples, so
// libraries that say 0 and 7 count as agreeing. The pointer must not be null.
std::uint8_t ByteOrderOf(const SpectralLibraryFile* library) {
  return library->info().byte_order == 1 ? 1 : 0;  // any other value reads as 0
}

// Units as ENVI writes them, to compare --units with a CSV heading: "nm"
// and "Nanometers" are one. The libraries' own units are compared as
// written, as they always were.
std::string SameUnitsKey(const std::string& units) {
  // Units that EnviUnits does not know are compared as they were typed.
  return EnviUnits(units).value_or(units);
}

// Data type, byte order and units: as asked, else as the libraries and the
// CSV headings that name units agree. --units that contradicts a heading is
// refused.
void ChooseFormat(const MakeLibraryOptions& options, const std::vector<Source>& sources,
                  const std::vector<const SpectralLibraryFile*>& libraries, bool any_csv,
                  LibraryContents& contents) {
  // True for an empty list as well, so a caller that goes on to use libraries.front() has to know
  // that there is a library.
  const auto all = [&](auto same) { return std::all_of(libraries.begin(), libraries.end(), same); };
  // Code 4 is ENVI's 32-bit float. Libraries that share a type replace it when they are the only
  // sources: any_csv false means that every source is a library, so front() exists in that branch.
  // AddImportEntries may still change the type afterwards.
  contents.data_type = 4;
  if (options.data_type) {
    contents.data_type = *options.data_type;
  } else if (!any_csv && all([&](auto* l) {
               return l->info().data_type == libraries.front()->info().data_type;
             })) {
    contents.data_type = libraries.front()->info().data_type;
  }
  // CSV tables have no byte order, so the libraries decide even when tables are mixed in. The test
  // for an empty list is needed here, as all() would hold for it and front() would not exist.
  contents.byte_order = 0;
  if (options.byte_order) {
    contents.byte_order = static_cast<std::uint8_t>(*options.byte_order);
  } else if (!libraries.empty() &&
             all([&](auto* l) { return ByteOrderOf(l) == ByteOrderOf(libraries.front()); })) {
    contents.byte_order = ByteOrderOf(libraries.front());
  }
  std::vector<std::string> named;  // the units each source names, in order
  for (const Source& source : sources) {
    if (source.is_library) {
      // A library counts even when its units are empty, while a table counts only when its heading
      // names some. A library without units beside a table in Nanometers therefore disagrees, and
      // no units are written.
      named.push_back(source.library->Decoded(source.library->info().wavelength_units));
    } else if (!source.csv_units.empty()) {
      // csv_units is already in ENVI's spelling, so only the option's text is converted: --units
      // nm agrees with a heading read as Nanometers.
      if (options.units && SameUnitsKey(*options.units) != source.csv_units) {
        throw UsageError("make-library: the wavelength heading of " + source.path + " says " +
                         source.csv_units + ", but --units says " + *options.units);
      }
      named.push_back(source.csv_units);
    }
  }
  // Given units win over those of the libraries without a comparison; a conflict with a heading
  // has been refused above.
  if (options.units) {
    contents.wavelength_units = *options.units;
  } else if (!named.empty()) {
    const std::string units = named.front();
    if (std::all_of(named.begin(), named.end(), [&](const std::string& u) { return u == units; })) {
      contents.wavelength_units = units;
    } else {
      Warn("the sources differ in their wavelength units; none are written (see --units)");
    }
  }
}

// The samples of every spectrum. Stored samples are copied as they are when
// every spectrum comes from a library of the data type and byte order
// written; otherwise all become doubles, converted on writing.
void FillSamples(const std::vector<PendingSpectrum>& spectra, const std::vector<Source>& sources,
                 bool any_csv, LibraryContents& contents) {
  // The test of any_csv comes first and protects the lambda, which uses source.library of every
  // source. Type and byte order must be final by now, so ChooseFormat and AddImportEntries have to
  // run before this.
  const bool copy_raw =
      !any_csv && std::all_of(sources.begin(), sources.end(), [&](const Source& source) {
        return source.library->info().data_type == contents.data_type &&
               ByteOrderOf(source.library.get()) == contents.byte_order;
      });
  // The first spectrum's count serves for all; RunMakeLibrary puts them through CheckOneAxis
  // beforehand.
  const std::size_t samples = spectra.front().samples;
  for (std::size_t first = 0; first < spectra.size();) {
    // A run of spectra of one source is read in one pass.
    std::size_t last = first;
    std::vector<std::int32_t> indexes;
    // Spectra of sources 0, 0, 1 form the runs 0 to 1 and 2 to 2. The spectrum at first matches
    // itself, so a run is never empty and the outer loop moves on.
    while (last < spectra.size() && spectra[last].source == spectra[first].source) {
      indexes.push_back(spectra[last++].index);
    }
    const Source& source = sources[spectra[first].source];
    if (!source.is_library) {
      for (std::size_t i = first; i < last; ++i) {
        contents.values.insert(contents.values.end(), spectra[i].values.begin(),
                               spectra[i].values.end());
      }
    } else {
      std::vector<unsigned char> raw;
      if (const Status read = source.library->ReadStored(indexes, raw); !read) {
        throw Failure("cannot read the spectra of " + source.path + ": " + StatusText(read));
      }
      // Either raw or values is filled for the whole library, not a mixture: copy_raw is decided
      // once and is false as soon as one source is no library.
      if (copy_raw) {
        contents.raw.insert(contents.raw.end(), raw.begin(), raw.end());
      } else {
        const std::size_t start = contents.values.size();
        // Grown before data() is called below, since growing may move the storage and leave an
        // earlier pointer dangling.
        contents.values.resize(start + indexes.size() * samples);
        ConvertSamples(raw.data(), source.library->info().data_type,
                       source.library->info().byte_order, indexes.size() * samples,
                       contents.values.data() + start);
      }
    }
    first = last;
  }
}

// What imported spectra add: data type 5 unless asked (their values are
// the files' numbers), the missing value they use, and their FWHM when they
// are the only sources.
void AddImportEntries(const MakeLibraryOptions& options, const std::vector<Source>& sources,
                      std::size_t libraries, LibraryContents& contents) {
  // OrderedRequests makes at most one import request, so the first found is the only one.
  const auto import = std::find_if(sources.begin(), sources.end(),
                                   [](const Source& source) { return source.is_import; });
  if (import == sources.end()) return;
  // Replaces what ChooseFormat set, so it must come after that and before FillSamples, which
  // compares the type.
  if (!options.data_type) contents.data_type = 5;
  if (sources.size() == 1 && libraries == 0) contents.fwhm = import->imported.fwhm;
  // Without missing values there is nothing to declare, and the libraries' own ignore value
  // stands.
  if (!import->missing) return;
  // A header has room for one ignore value. The libraries' value is in contents before this call,
  // so a different one is refused here and an equal one is shared.
  if (contents.data_ignore_value && *contents.data_ignore_value != kImportIgnoreValue) {
    throw Failure("the imported spectra mark missing values with " +
                  FormatNumber(kImportIgnoreValue) + ", the libraries with " +
                  FormatNumber(*contents.data_ignore_value) + "; one library holds one of them");
  }
  contents.data_ignore_value = kImportIgnoreValue;
}

// The metadata table of the new library: one row per spectrum, when any
// spectrum has metadata; the others name their source file.
std::optional<MetadataTable> MetadataOf(const std::vector<PendingSpectrum>& spectra) {
  // No table is made when there would be nothing in it but source files.
  if (std::all_of(spectra.begin(), spectra.end(),
                  [](const PendingSpectrum& s) { return s.metadata.empty(); })) {
    return std::nullopt;
  }
  std::vector<std::vector<std::pair<std::string, std::string>>> lists;
  for (const PendingSpectrum& spectrum : spectra) {
    // A spectrum without metadata still needs a row, because rows are matched to spectra by
    // position; skipping it would shift all the rows after it.
    if (spectrum.metadata.empty()) {
      lists.push_back({{kSourceFileColumn, spectrum.origin}});
    } else {
      lists.push_back(spectrum.metadata);
    }
  }
  return TableOfKeyLists(lists);
}

void WarnOfRoundedWavelengths(const std::vector<double>& wavelengths) {
  for (double wavelength : wavelengths) {
    // One that is no number at all is the writer's to refuse.
    if (std::isfinite(wavelength) && ParseReal(GeneralForm(wavelength)) != wavelength) {
      Warn("wavelengths are written with ten significant digits: " + FormatNumber(wavelength) +
           " becomes " + GeneralForm(wavelength));
      return;
    }
  }
}

// Says how a replacement of `out` that a killed run left was resolved.
void ReportResolution(Resolution resolution, const std::string& out) {
  // With kNone there was nothing left over, and nothing is printed.
  if (resolution == Resolution::kCompleted) {
    std::cout << "completed the interrupted replacement of " << out << "\n";
  } else if (resolution == Resolution::kRolledBack) {
    std::cout << "removed the temporary files of an interrupted make-library of " << out << "\n";
  }
}

// What the new library keeps of its source libraries, told; a scale
// conflict refuses it.
void TellCarried(const CarriedEntries& carried, const LibraryContents& contents) {
  // Tested before the warnings, so a refused library is not preceded by notes on what it would
  // have kept.
  if (const auto& conflict = carried.scale_conflict) {
    throw Failure(conflict->first_path + " has reflectance scale factor " +
                  FormatNumber(conflict->first_factor) + " and " + conflict->second_path + " has " +
                  FormatNumber(conflict->second_factor) +
                  ": their values mean different things, so they cannot share a library");
  }
  if (carried.scale_factor_covers_tables) {
    Warn("the reflectance scale factor " + FormatNumber(*contents.reflectance_scale_factor) +
         " of the libraries applies to the spectra of the CSV tables too");
  }
  if (carried.ignore_value_dropped)
    Warn("the sources differ in their data ignore value; none is written");
  // One warning for each header list that could not be kept, named by its key.
  for (const std::string& key : carried.lists_dropped) {
    Warn("the sources differ in their " + key + " list, or it does not give " +
         "one value per sample; none is written");
  }
}

// Reads and checks the sources, builds the contents, then writes and reports. WriteLibrary is
// called once everything has been gathered, so a source that cannot be read or a conflict between
// sources stops the run before the writer starts.
void RunMakeLibrary(const CLI::App& command, const MakeLibraryOptions& options) {
  RequireFileOutput(options.out, "make-library");
  const std::vector<SourceRequest> requests = OrderedRequests(command, options);
  if (requests.empty()) {
    // OUT alone resolves what a killed run left, and writes nothing else.
    Resolution resolution = Resolution::kNone;
    if (const Status status = ResolveInterruptedLibrary(options.out, resolution); !status)
      throw Failure("cannot resolve the interrupted replacement of " + options.out + ": " +
                    StatusText(status));
    // Nothing was left to resolve either, so the call without sources is a mistake in usage.
    if (resolution == Resolution::kNone)
      throw UsageError("no sources: give --csv FILE or --from LIBRARY");
    ReportResolution(resolution, options.out);
    return;
  }
  // Import options without --import are refused.
  if (options.import.paths.empty()) RunImport(options.import);
  // Parsed before any source is opened, so a malformed --rename is reported without first reading
  // the files.
  const Renames renames = ParseRenames(options.rename);
  std::vector<Source> sources;
  std::vector<PendingSpectrum> spectra = CollectSpectra(options, requests, sources);
  // Renaming comes before the search for duplicates: --rename can then settle a clash, and the
  // warning speaks of the names that will be written.
  ApplyRenames(renames, spectra);
  WarnDuplicateNames(spectra);
  CheckOneAxis(spectra);
  // The contents hold the sample count in 32 bits; the cast further down relies on this test.
  if (spectra.front().samples >
      static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw Failure("too many samples for one library");
  }

  // Plain pointers into sources, which must not be changed from here on.
  std::vector<const SpectralLibraryFile*> libraries;
  std::vector<std::string> paths;
  for (const Source& source : sources) {
    paths.push_back(source.path);
    if (source.is_library) libraries.push_back(source.library.get());
  }
  // True for imported files as well as for CSV tables: it means that some source is not a library.
  const bool any_csv = libraries.size() < sources.size();

  LibraryContents contents;
  contents.samples = static_cast<std::int32_t>(spectra.front().samples);
  for (const PendingSpectrum& spectrum : spectra) contents.names.push_back(spectrum.name);
  // One axis stands for all spectra, which is why CheckOneAxis runs first.
  contents.wavelengths = spectra.front().wavelengths;
  // The steps from here to FillSamples depend on their order: the format is chosen, the libraries'
  // entries are carried over, the import may change the type and ignore value, and only then are
  // samples stored by the final type.
  ChooseFormat(options, sources, libraries, any_csv, contents);
  contents.description =
      options.description.value_or("made by varnholt make-library from " + Joined(paths));
  // CarryLibraryEntries runs first, as an argument, so TellCarried sees the contents with the
  // carried entries in them.
  TellCarried(CarryLibraryEntries(libraries, any_csv, spectra.front().samples, contents), contents);
  AddImportEntries(options, sources, libraries.size(), contents);
  FillSamples(spectra, sources, any_csv, contents);
  contents.metadata = MetadataOf(spectra);
  WarnOfRoundedWavelengths(contents.wavelengths);

  const LibraryWriteResult result = WriteLibrary(options.out, contents, {options.force});
  // Reported before the result is tested, because leftovers of an earlier run may have been
  // resolved even when this write fails.
  ReportResolution(result.resolved, options.out);
  if (!result.ok()) Explain(result, contents, spectra, options.out);
  for (const std::string& removed : result.removed_headers) {
    std::cout << "removed " << removed << ", an old header of " << options.out << "\n";
  }
  if (result.removed_metadata) {
    std::cout << "removed " << MetadataTablePath(options.out) << ", the old library's metadata "
              << "table\n";
  }
  std::cout << "wrote " << options.out << " and " << LibraryHeaderPath(options.out)
            << (contents.metadata ? " and " + MetadataTablePath(options.out) : std::string())
            << ": " << spectra.size() << (spectra.size() == 1 ? " spectrum" : " spectra") << " of "
            << contents.samples << " samples, data type " << DataTypeText(contents.data_type)
            << ", byte order " << ByteOrderText(contents.byte_order) << "\n";
}

}  // namespace

// Defines the options and the callback. Rules for a single value are checked by the parser; those
// that span several options, such as an --index without a --from, wait for RunMakeLibrary.
void AddMakeLibraryCommand(CLI::App& app) {
  auto options = std::make_shared<MakeLibraryOptions>();
  CLI::App* command = app.add_subcommand(
      "make-library",
      "Makes an ENVI spectral library from CSV tables and from spectra of other libraries.");
  command->add_option("OUT", options->out, "Data file of the new library (its header beside it)")
      ->required();
  command->add_option("--csv", options->csv,
                      "CSV table of spectra: 'wavelength,<name>...' or 'name,wavelength,value'");
  command->add_option("--from", options->from, "Spectral library whose spectra to copy");
  // The negative numbers refused here are not tested again in AddLibrarySpectra.
  command
      ->add_option("--index", options->index,
                   "0-based index of a spectrum of the --from before it (repeatable)")
      ->check(CLI::NonNegativeNumber);
  command->add_option("--name", options->name,
                      "Name of a spectrum of the --from before it (repeatable)");
  command->add_option("--rename", options->rename, "OLD=NEW: the spectrum OLD is written as NEW");
  // In a CLI11 validator an empty text accepts the value and any other text is the error shown.
  // atoi gives 0 for text that does not begin with a number, and 0 is not among the codes listed.
  command
      ->add_option("--data-type", options->data_type,
                   "ENVI data type code to store (default: the libraries' own, else 4)")
      ->check(CLI::Validator(
          [](std::string& input) -> std::string {
            if (FindSampleFormat(std::atoi(input.c_str())) != nullptr) return {};
            return "expected a data type code of 1, 2, 3, 4, 5, 12, 13, 14 or 15, saw '" + input +
                   "'";
          },
          "CODE"));
  command
      ->add_option("--byte-order", options->byte_order,
                   "0 little endian, 1 big endian (default: the libraries' own, else 0)")
      ->check(CLI::Range(0, 1));
  command->add_option("--units", options->units,
                      "Wavelength units (default: the libraries' own, or a CSV heading's, as in "
                      "'wavelength (nm)')");
  command->add_option("--delimiter", options->delimiter,
                      "Field delimiter of the CSV tables: ',', ';' or tab (default: the one the "
                      "heading line holds most of)");
  command->add_flag("--sort", options->sort,
                    "Sort a CSV table's rows by wavelength (default: kept as given, with a "
                    "warning)");
  command->add_option("--description", options->description,
                      "Description (default: one line naming the sources)");
  command->add_flag("--force", options->force, "Replace an existing library");
  AddImportOptions(*command, options->import);
  command->footer(
      "With --force the old library is replaced old or new, never a mix. A run killed between "
      "its renames leaves a journal beside the library, which 'varnholt check' reports; the "
      "next make-library of OUT resolves it first, and 'varnholt make-library OUT' without "
      "sources does only that.");
  // The callback needs the command itself besides the options, since OrderedRequests asks it for
  // the order in which they were parsed. The app owns the command, so the plain pointer holds as
  // long as the app does.
  command->callback([command, options] { RunMakeLibrary(*command, *options); });
}

}  // namespace varnholt::tool
