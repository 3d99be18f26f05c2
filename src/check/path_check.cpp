#include "check/path_check.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "check/header_check.h"
#include "header/locator.h"
#include "platform/path.h"
#include "platform/replacement_journal.h"
#include "platform/vsi_file.h"

namespace varnholt {
namespace {

namespace fs = std::filesystem;

constexpr LocateOptions kAlsoWholeName{true};

// What a run looks at: the headers named or found, and the findings about
// paths that lead to no header at all.
struct Work {
  std::vector<std::string> headers;
  std::vector<Finding> findings;
  // The names a virtual header's directory is known to hold (the header and
  // the data file it was found from), so that no bucket is listed for them.
  std::map<std::string, std::vector<std::string>> virtual_names;
  // Directories named that hold no header anywhere below them.
  std::vector<std::string> empty_directories;
};

void CollectDirectory(const std::string& directory, Work& work) {
  std::error_code error;
  std::vector<std::string> found;
  fs::recursive_directory_iterator walk(directory, fs::directory_options::skip_permission_denied,
                                        error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    const fs::directory_entry& entry = *walk;
    std::error_code type_error;
    if (entry.is_regular_file(type_error) && HasExtension(entry.path().filename().string(), "hdr"))
      found.push_back(entry.path().string());
  }
  if (error) {
    work.findings.push_back({directory, 0, Severity::kError, "unreadable",
                             "cannot list the directory: " + error.message()});
  }
  if (!error && found.empty()) work.empty_directories.push_back(directory);
  std::sort(found.begin(), found.end());
  work.headers.insert(work.headers.end(), found.begin(), found.end());
}

Work Collect(const std::vector<std::string>& paths) {
  Work work;
  for (const std::string& path : paths) {
    if (IsVirtualPath(path) && HasExtension(path, "hdr")) {
      work.headers.push_back(path);
      continue;
    }
    if (IsVirtualPath(path)) {
      // GDAL's virtual file systems: the locator asks GDAL about the path.
      if (const LocatedHeader header = LocateHeader(path.c_str(), kAlsoWholeName); header.status) {
        work.headers.push_back(header.path);
        work.virtual_names[header.path] = {std::string(SplitPath(header.path).name),
                                           std::string(SplitPath(path).name)};
      } else if (header.status.reason == Reason::kNoDataFile) {
        work.findings.push_back({path, 0, Severity::kError, "no-such-file", "no such file"});
      } else if (header.status.reason == Reason::kIsDirectory) {
        // Listing a bucket or a web folder to walk it is not done.
        work.findings.push_back({path, 0, Severity::kError, "directory",
                                 "a directory of a virtual file system; name its files instead"});
      } else {
        work.findings.push_back(
            {path, 0, Severity::kError, "no-header", "no ENVI header found beside this file"});
      }
      continue;
    }
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
      work.findings.push_back({path, 0, Severity::kError, "no-such-file", "no such file"});
    } else if (fs::is_directory(status)) {
      CollectDirectory(path, work);
    } else if (HasExtension(path, "hdr")) {
      work.headers.push_back(path);
    } else if (const LocatedHeader header = LocateHeader(path.c_str(), kAlsoWholeName);
               header.status) {
      work.headers.push_back(header.path);
    } else {
      work.findings.push_back(
          {path, 0, Severity::kError, "no-header", "no ENVI header found beside this file"});
    }
  }
  return work;
}

// The names in the directory of `path`, listed once per directory.
const std::vector<std::string>* DirectoryNames(
    const std::string& path, std::map<std::string, std::vector<std::string>>& listings) {
  const std::string directory = fs::path(path).parent_path().string();
  auto [entry, inserted] = listings.try_emplace(directory);
  if (inserted) {
    std::error_code error;
    for (fs::directory_iterator it(directory.empty() ? "." : directory, error);
         !error && it != fs::directory_iterator(); it.increment(error)) {
      entry->second.push_back(it->path().filename().string());
    }
  }
  return &entry->second;
}

// The finding for a replacement that make-library left interrupted (see
// ReplacementJournal): which library it is and what it holds now. Nothing
// is changed; a journal whose writer still runs is no finding.
void ReportJournals(const std::string& directory, const std::vector<std::string>& names,
                    std::set<std::string>& reported, std::vector<Finding>& findings) {
  const std::string prefix =
      directory.empty() || directory.back() == '/' ? directory : directory + "/";
  for (const JournalRecord& journal : FindJournals(prefix, names)) {
    std::error_code error;
    const fs::path real = fs::weakly_canonical(journal.path, error);
    if (journal.in_progress || !reported.insert(error ? journal.path : real.string()).second)
      continue;
    const std::string library = journal.key.empty() ? journal.path : prefix + journal.key;
    std::size_t waiting = 0;
    for (const JournalRename& rename : journal.renames) {
      std::error_code error;
      if (fs::exists(fs::symlink_status(prefix + rename.temporary, error))) ++waiting;
    }
    Finding finding{library, 0, Severity::kWarning, "interrupted-replacement", ""};
    const std::string run = "; run 'varnholt make-library " + library + "' to ";
    if (!journal.sealed) {
      finding.message =
          "make-library was interrupted before its new files were complete: the "
          "old library is whole" +
          run + "remove the temporary files";
    } else if (waiting == journal.renames.size()) {
      finding.message =
          "make-library was interrupted before its renames: the old library is "
          "whole, the new one waits beside it" +
          run + "complete the replacement";
    } else if (waiting == 0) {
      finding.message =
          "make-library was interrupted after its renames: the new library is "
          "whole" +
          run + "finish the replacement";
    } else {
      finding.severity = Severity::kError;
      finding.message =
          "make-library was interrupted between its renames: the data file and "
          "the header do not belong together" +
          run + "complete the replacement";
    }
    findings.push_back(std::move(finding));
  }
}

}  // namespace

CheckRun CheckPaths(const std::vector<std::string>& paths) {
  CheckRun run;
  Work work = Collect(paths);
  // Nothing to check at all is a mistake in the command line, not a clean
  // result; beside other headers, an empty directory is worth a warning.
  if (work.headers.empty() && work.findings.empty() && !work.empty_directories.empty()) {
    run.empty_directories = std::move(work.empty_directories);
    return run;
  }
  for (const std::string& directory : work.empty_directories) {
    work.findings.push_back(
        {directory, 0, Severity::kWarning, "no-headers", "no headers found under this directory"});
  }
  std::vector<Finding> findings = std::move(work.findings);
  std::map<std::string, std::vector<std::string>> listings;
  std::set<std::string> done;
  for (const std::string& header : work.headers) {
    if (!done.insert(fs::path(header).lexically_normal().string()).second) continue;
    ++run.checked;
    const auto known = work.virtual_names.find(header);
    std::vector<Finding> found =
        CheckHeader(header, known != work.virtual_names.end() ? &known->second
                            : IsVirtualPath(header)           ? nullptr
                                                              : DirectoryNames(header, listings));
    findings.insert(findings.end(), found.begin(), found.end());
  }
  // Interrupted replacements beside the headers and files named (and
  // beside the files their links lead to, where a replacement works), and
  // in the directories walked.
  std::set<std::string> reported;
  const auto report_beside = [&](const std::string& path) {
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    for (const fs::path& at : {fs::path(path), error ? fs::path() : real}) {
      if (at.empty()) continue;
      ReportJournals(at.parent_path().string(), *DirectoryNames(at.string(), listings), reported,
                     findings);
    }
  };
  for (const std::string& header : work.headers) {
    if (!IsVirtualPath(header)) report_beside(header);
  }
  for (const std::string& path : paths) {
    std::error_code error;
    if (IsVirtualPath(path) || !fs::exists(fs::symlink_status(path, error))) continue;
    report_beside(fs::is_directory(path, error) ? (fs::path(path) / "x").string() : path);
  }
  run.findings = std::move(findings);
  return run;
}

}  // namespace varnholt
