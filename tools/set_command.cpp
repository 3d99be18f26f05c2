// varnholt set DATAFILE KEY=VALUE...: changes managed values and rewrites the
// header through SaveENVIHeader.

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "header_file.h"
#include "number_text.h"
#include "record_edit.h"
#include "tool_error.h"

namespace varnholt::tool {
namespace {

struct SetOptions {
  std::string data_file;
  std::vector<std::string> assignments;
  bool reset_scale_factor = false;
};

void RunSet(const SetOptions& options) {
  // Every argument is checked before the header is even read, so a bad one
  // leaves the file untouched.
  std::vector<Edit> edits;
  std::set<const ManagedKey*> seen;
  for (const std::string& assignment : options.assignments) {
    edits.push_back(ParseAssignment(assignment));
    if (!seen.insert(edits.back().row).second) {
      throw UsageError(std::string(edits.back().row->written_key) + " is given more than once");
    }
  }

  const HeaderFile found = OpenHeader(options.data_file, HeaderUse::kHeaderOnly);
  CImageHeaderInfo header;
  header.info = found.info;
  // The header found, whatever its name (lib.sli.hdr too), finds itself.
  header.info.image_file = found.header_path;
  // The library writes a scale factor of 1 into every header it rewrites;
  // for a header that declares another one that would change the meaning of
  // every value, so it takes the user's word.
  const double scale = header.info.reflectance_scale_factor;
  if (scale != 1.0 && !options.reset_scale_factor) {
    throw Failure(
        "the header of " + options.data_file +
        " declares reflectance scale factor = " + FormatNumber(scale) +
        ", and a rewrite declares 1; pass --reset-scale-factor to rewrite it all the same");
  }
  for (const Edit& edit : edits) edit.apply(header.info, found.encoding);
  if (!header.SaveENVIHeader())
    throw Failure("cannot rewrite the ENVI header of " + options.data_file);

  std::string changed;
  for (const Edit& edit : edits)
    changed += (changed.empty() ? "" : ", ") + std::string(edit.row->written_key);
  std::cout << "rewrote the header of " << options.data_file << ": " << changed << "\n";
}

}  // namespace

void AddSetCommand(CLI::App& app) {
  auto options = std::make_shared<SetOptions>();
  CLI::App* command = app.add_subcommand(
      "set",
      "Changes values of the header beside DATAFILE and rewrites it (other entries are kept).");
  command
      ->add_option("DATAFILE", options->data_file,
                   "Data file whose header to change, or the header itself")
      ->required();
  command
      ->add_option("KEY=VALUE", options->assignments,
                   "Values to store, e.g. \"band names=Red,Green,NIR\" interleave=bil "
                   "wavelength=450,550,650")
      ->required();
  command->add_flag(
      "--reset-scale-factor", options->reset_scale_factor,
      "Rewrite a header that declares a reflectance scale factor other than 1 (it becomes 1)");
  command->footer(
      "Keys: description, samples, lines, bands, file type, data type, interleave, byte order, "
      "classes,\n"
      "wavelength units, band names, spectra names, wavelength, class names, class lookup.\n"
      "Lists are comma-separated; an empty value removes the list from the header.\n"
      "A rewrite keeps every other entry, after the managed ones, and drops lines without \"=\".");
  command->callback([options] { RunSet(*options); });
}

}  // namespace varnholt::tool
