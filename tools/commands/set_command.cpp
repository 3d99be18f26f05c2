// varnholt set DATAFILE KEY=VALUE... [--dry-run] [--reset-scale-factor] [--force]:
// changes managed values and rewrites the header.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "check/header_check.h"
#include "commands/commands.h"
#include "commands/tool_error.h"
#include "header/header_document.h"
#include "header/reader.h"
#include "header/writer.h"
#include "input/header_argument.h"
#include "input/record_edit.h"
#include "output/number_text.h"
#include "output/unified_diff.h"
#include "platform/path.h"
#include "platform/vsi_file.h"
#include "platform/vsi_replace.h"
#include "spectral/metadata_table.h"

namespace varnholt::tool {
namespace {

struct SetOptions {
  std::string data_file;
  std::vector<std::string> assignments;
  bool reset_scale_factor = false;
  bool force = false;
  bool dry_run = false;
};

bool HasError(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(),
                     [](const Finding& f) { return f.severity == Severity::kError; });
}

// What `after` finds that `before` does not: of each code found more often
// after, the findings whose message was not there before (lines move in a
// rewrite, so they are not compared).
std::vector<Finding> AddedFindings(const std::vector<Finding>& before,
                                   const std::vector<Finding>& after) {
  std::map<std::string, std::ptrdiff_t> surplus;
  std::set<std::pair<std::string, std::string>> known;
  for (const Finding& f : after) ++surplus[f.code];
  for (const Finding& f : before) {
    --surplus[f.code];
    known.emplace(f.code, f.message);
  }
  std::vector<Finding> added;
  for (const Finding& f : after) {
    std::ptrdiff_t& more = surplus[f.code];
    if (more > 0 && known.count({f.code, f.message}) == 0) {
      added.push_back(f);
      --more;
    }
  }
  // A code found more often, every message of which was there before.
  for (const Finding& f : after) {
    std::ptrdiff_t& more = surplus[f.code];
    if (more > 0) {
      added.push_back(f);
      --more;
    }
  }
  return added;
}

std::string KeyNames(const std::vector<const ManagedKey*>& rows) {
  std::string names;
  for (const ManagedKey* row : rows)
    names += (names.empty() ? "" : ", ") + std::string(row->written_key);
  return names;
}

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

  // The header found, whatever its name (lib.sli.hdr too), finds itself.
  CImageHeaderInfo header;
  header.info.image_file = found.header_path;
  SaveOptions save;
  ST_ImageHeaderInfo intended;
  std::vector<const ManagedKey*> changed, unchanged;
  for (const Edit& edit : edits) save.add_if_missing.push_back(edit.row);
  // Applied to the header as read under the lock, so that a rewrite by
  // someone else in the meantime is built on, not undone.
  save.edit = [&](ST_ImageHeaderInfo& record) {
    const ST_ImageHeaderInfo before = record;
    for (const Edit& edit : edits) edit.apply(record, found.encoding);
    for (const Edit& edit : edits)
      (SameValue(*edit.row, before, record) ? unchanged : changed).push_back(edit.row);
    intended = record;
  };
  // The library writes a scale factor of 1 into every header it rewrites;
  // for a header that declares another one that would change the meaning of
  // every value, so it takes the user's word.
  save.reset_scale_factor = options.reset_scale_factor;
  save.keep_comments = true;
  // The header as it is under the lock, for the check and for the diff.
  std::string old_bytes = found.document.bytes;
  // A rewrite must not make a header that check rejects where the header
  // as it is now passes: a changed size that no longer fits the data file, a
  // wavelength list of another length.
  // A virtual directory is not listed: its names are those known.
  const std::vector<std::string> known_names = {std::string(SplitPath(found.header_path).name),
                                                std::string(SplitPath(found.given_path).name)};
  const std::vector<std::string>* names = IsVirtualPath(found.header_path) ? &known_names : nullptr;
  std::vector<Finding> added;
  bool refused = false;
  std::set<const ManagedKey*> present;  // the managed keys of the header as it was
  save.check = [&](const std::string& new_text) {
    HeaderDocument now;
    if (const Status read = ReadHeaderDocument(found.header_path, now); !read) return read;
    for (const DocumentEntry& entry : now.entries) present.insert(entry.row);
    added = AddedFindings(CheckDocument(found.header_path, now, names),
                          CheckHeaderText(found.header_path, new_text, names));
    old_bytes = std::move(now.bytes);
    refused = !options.force && HasError(added);
    return refused ? Status::Fail(Reason::kBadRequest) : Status::Ok();
  };
  bool rewritten = false;
  save.written = &rewritten;
  std::string preview;
  if (options.dry_run) save.preview = &preview;
  if (const Status status = SaveHeader(header, save); !status) {
    if (status.reason == Reason::kChangesMeaning) {
      throw Failure("the header of " + options.data_file + " declares reflectance scale factor = " +
                    FormatNumber(header.info.reflectance_scale_factor) +
                    ", and a rewrite declares 1; pass --reset-scale-factor to rewrite it all "
                    "the same");
    }
    if (refused) {
      for (const Finding& finding : added) std::cerr << FindingText(finding) << "\n";
      throw Failure("the header of " + options.data_file +
                    " is not rewritten: check would report the errors above, which it does not "
                    "report now; pass --force to rewrite it all the same");
    }
    throw Failure("cannot rewrite the ENVI header " + found.header_path + ": " +
                  StatusText(status));
  }
  if (!rewritten) {
    std::cout << "nothing changed: the header of " << options.data_file
              << " already holds these values and is left as it was\n";
    return;
  }
  for (const Finding& finding : added) std::cerr << FindingText(finding) << "\n";
  if (options.dry_run) {
    std::cout << UnifiedDiff(old_bytes, preview, found.header_path,
                             found.header_path + " (after set)");
    return;
  }

  // Only what the rewritten header holds is reported as written.
  ST_ImageHeaderInfo written;
  if (const Status status = ReadHeader(found.header_path.c_str(), written); !status) {
    throw Failure("cannot read back the rewritten header " + found.header_path + ": " +
                  StatusText(status));
  }
  // A library's metadata table follows its spectra's new names.
  bool table_renamed = false;
  if (const Status status =
          RenameMetadataRows(found.given_path, written.spectra_names, table_renamed);
      !status) {
    std::cerr << "varnholt: warning: " << MetadataTablePath(found.given_path)
              << (status.reason == Reason::kBadRequest
                      ? " does not have one row per spectrum name; its names are left as they are"
                      : " keeps its old names: " + StatusText(status))
              << "\n";
  } else if (table_renamed) {
    std::cout << "renamed the spectra in " << MetadataTablePath(found.given_path) << "\n";
  }
  std::vector<const ManagedKey*> lost;
  for (const Edit& edit : edits) {
    if (!SameValue(*edit.row, written, intended)) lost.push_back(edit.row);
  }
  if (!lost.empty()) {
    throw Failure("rewrote the header of " + options.data_file + ", but it does not hold " +
                  KeyNames(lost) + " as given");
  }
  // A key added with the value its absence reads (byte order 0) is a change too.
  for (auto row = unchanged.begin(); row != unchanged.end();) {
    if (present.count(*row) == 0) {
      changed.push_back(*row);
      row = unchanged.erase(row);
    } else {
      ++row;
    }
  }
  std::cout << "rewrote the header of " << options.data_file << ": "
            << (changed.empty() ? "nothing changed" : "changed " + KeyNames(changed));
  if (!unchanged.empty() && !changed.empty()) std::cout << "; already so: " << KeyNames(unchanged);
  std::cout << "\n";
  // Read back right after the upload, but an object store takes no lock.
  if (ReplacementOf(found.header_path) == VirtualReplacement::kWholeObject) {
    std::cout << "note: object storage takes no lock: two writers of one object at once can "
                 "overwrite each other's changes\n";
  }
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
  command->add_flag("--dry-run", options->dry_run,
                    "Print the changes as a unified diff and write nothing");
  command->add_flag(
      "--reset-scale-factor", options->reset_scale_factor,
      "Rewrite a header that declares a reflectance scale factor other than 1 (it becomes 1)");
  command->add_flag("--force", options->force,
                    "Rewrite even when check would then report errors it does not report now");
  command->footer(
      "Keys: description, samples, lines, bands, file type, data type, interleave, byte order,\n"
      "wavelength units, band names, spectra names, wavelength, classes, class names, class "
      "lookup.\n"
      "Lists are comma-separated; an empty value removes the list from the header. A key the\n"
      "header lacks is added. A rewrite keeps every other entry and every comment line (\";\"),\n"
      "after the managed ones, and drops other lines without \"=\". The header is locked from\n"
      "its read to its replacement (object storage takes no lock: two writers of one object\n"
      "at once can overwrite each other's changes; a change is reported made only when the\n"
      "object read back right after the upload holds it); when no value changes, nothing is\n"
      "written. A rewrite that would give the header errors that check does not report now\n"
      "is refused (--force writes it), and the warnings it adds are printed.");
  command->callback([options] { RunSet(*options); });
}

}  // namespace varnholt::tool
