// varnholt references DATAFILE [-o refs.json] [--chunk-lines N] [--url URL]:
// a reference description that lets Zarr readers open an image or library.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "commands/commands.h"
#include "commands/tool_error.h"
#include "output/output_file.h"
#include "platform/path.h"
#include "references/zarr_references.h"

namespace varnholt::tool {
namespace {

// Produces a JSON description through which Zarr readers can open an ENVI data file, and prints it
// or writes it to a file. AddReferencesCommand fills the options, and RunReferences passes them to
// ZarrReferencesOf, which does the actual work. When that returns nothing, Refuse turns the
// failure it filled in into a message for the user.
struct ReferencesOptions {
  std::string data;
  std::string output;
  std::int64_t chunk_lines = 0;  // 0: the core's default
  std::string url;
};

// Throws on every path, and RunReferences relies on that: it dereferences the result right after
// the call with no further test. A new case must therefore throw as well, or break to the general
// messages at the end.
[[noreturn]] void Refuse(const std::string& path, const ReferenceFailure& failure) {
  const Status& status = failure.status;
  switch (status.reason) {
    case Reason::kNoDataFile:
      throw Failure("no such file: " + path);
    case Reason::kNoHeader: {
      // Only the file name is used, as the directory is already in the path shown. For scene.dat
      // the message lists scene.hdr and scene.dat.hdr.
      const std::string name(SplitPath(path).name);
      throw Failure("no ENVI header found beside " + path + " (looked for " +
                    ReplaceExtension(name, "hdr") + " and " + name + ".hdr)");
    }
    case Reason::kIsHeader:
      throw Failure(path + " is a header; pass the data file whose header it is");
    default:
      break;
  }
  // The detail is preferred because it says what in the file stands in the way; the status text
  // serves when there is none.
  if (failure.detail.empty()) throw Failure("cannot describe " + path + ": " + StatusText(status));
  throw Failure("cannot describe " + path + " as a Zarr array: " + failure.detail);
}

void RunReferences(const ReferencesOptions& options) {
  ReferenceOptions asked;
  // Zero means that --chunk-lines was not given, and the default already in the request is then
  // left alone.
  if (options.chunk_lines > 0) asked.chunk_lines = options.chunk_lines;
  asked.url = options.url;
  ReferenceFailure failure;
  const std::optional<ZarrReferences> references = ZarrReferencesOf(options.data, asked, failure);
  if (!references) Refuse(options.data, failure);
  // Without -o the JSON goes to standard output and the summary line is skipped, so the output can
  // be piped as it is.
  if (options.output.empty()) {
    std::cout << references->json << "\n";
    return;
  }
  // The data file and the header found for it are passed along as the files this output was
  // derived from.
  WriteOutputFile(options.output, references->json + "\n", {options.data, references->header_path});
  std::cout << "wrote " << options.output << ": references to " << options.data << "\n";
}

}  // namespace

void AddReferencesCommand(CLI::App& app) {
  auto options = std::make_shared<ReferencesOptions>();
  CLI::App* command = app.add_subcommand(
      "references",
      "Writes a reference description (JSON, version 1) that opens an image or spectral "
      "library as a Zarr array.");
  command
      ->add_option("DATAFILE", options->data, "Image or library data file (its header beside it)")
      ->required();
  command->add_option("-o,--output", options->output,
                      "JSON file to write (default: standard output)");
  // The lower bound of 1 keeps a typed 0 from being mistaken for the option's absence.
  command
      ->add_option("--chunk-lines", options->chunk_lines,
                   "Lines (spectra) per chunk (default: a bsq band whole, else about 8 MiB)")
      ->check(CLI::Range(std::int64_t{1}, std::numeric_limits<std::int64_t>::max()));
  command->add_option("--url", options->url,
                      "URL the references give for the data file (default: the path given, made "
                      "absolute; /vsicurl/ and /vsis3/ paths as their URLs)");
  command->footer(
      "The array \"data\" keeps the stored order: bsq (band, y, x), bil (y, band, x), bip "
      "(y, x, band),\na library (spectrum, wavelength); each chunk is one byte range of the "
      "data file. The data ignore\nvalue is the fill value; the header's values are attributes, "
      "and wavelength, fwhm, bbl (and a\nlibrary's names) coordinates. Open it with\n"
      "  xarray.open_dataset(\"reference://\", engine=\"zarr\", backend_kwargs={\"consolidated\": "
      "False,\n                    \"storage_options\": {\"fo\": \"refs.json\"}})");
  // Capturing the shared pointer by value keeps the bound options alive until parsing has finished
  // and the command runs.
  command->callback([options] { RunReferences(*options); });
}

}  // namespace varnholt::tool
