#include "header/locator.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <dirent.h>
#include <gdal_priv.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <string_view>

#include "platform/ascii_case.h"
#include "platform/path.h"
#include "platform/quiet_gdal.h"
#include "platform/regular_file.h"
#include "platform/vsi_file.h"

namespace varnholt {
namespace {

using EntryVisitor = std::function<void(std::string_view)>;

// One name looked for in a directory listing: the entry spelled exactly as
// wanted, else the first in byte order of those that differ in letter case
// only, so that the result does not depend on the order of the listing.
class Candidate {
 public:
  explicit Candidate(std::string wanted) : wanted_(std::move(wanted)) {}

  void Offer(std::string_view listed) {
    if (listed == wanted_) {
      exact_ = true;
    } else if (SameIgnoringAsciiCase(listed, wanted_) &&
               (folded_.empty() || listed < folded_)) {
      folded_.assign(listed);
    }
  }
  bool Found() const { return exact_ || !folded_.empty(); }
  const std::string& Listed() const { return exact_ ? wanted_ : folded_; }
  const std::string& Wanted() const { return wanted_; }

 private:
  std::string wanted_;
  bool exact_ = false;
  std::string folded_;
};

// GDAL's sibling list of a virtual directory (an archive, a bucket, a web
// folder), where it gives one. Told not to list, GDAL would give the data
// file alone or nothing, so the data file is not opened (one request) for it.
void VisitGdalSiblings(const char* data_path, const EntryVisitor& visit) {
  const char* setting = CPLGetConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", "NO");
  if (EQUAL(setting, "EMPTY_DIR") || CPLTestBool(setting)) return;
  GDALOpenInfo open_info(data_path, GA_ReadOnly, nullptr);
  char** siblings = open_info.GetSiblingFiles();
  if (siblings == nullptr) return;
  for (char** entry = siblings; *entry != nullptr; ++entry) visit(*entry);
}

Status VisitOwnListing(const std::string& directory, const EntryVisitor& visit) {
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return Status::FromErrno(errno);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) break;
    visit(entry->d_name);
  }
  const int error = errno;
  ::closedir(listing);
  return error == 0 ? Status::Ok() : Status::FromErrno(error);
}

// `name` with the text after its last '.' in ASCII upper case (lib.hdr ->
// lib.HDR), the other spelling headers come with.
std::string WithUpperCaseExtension(std::string name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name;
  for (std::size_t i = dot + 1; i < name.size(); ++i) {
    if (name[i] >= 'a' && name[i] <= 'z') name[i] = static_cast<char>(name[i] - 'a' + 'A');
  }
  return name;
}

// A virtual directory that GDAL does not list (it was told not to, or the
// web server gives no index): each candidate is asked for by name, exactly
// and then with its extension in upper case. Nothing lists the directory,
// which in a bucket could hold millions of objects.
void ProbeVirtual(const std::string& directory, const Candidate& candidate,
                  const EntryVisitor& visit) {
  const auto exists = [&](const std::string& name) {
    VSIStatBufL status;
    return VSIStatExL((directory + name).c_str(), &status, VSI_STAT_EXISTS_FLAG) == 0;
  };
  const std::string& exact = candidate.Wanted();
  const std::string upper = WithUpperCaseExtension(exact);
  if (exists(exact)) {
    visit(exact);
  } else if (upper != exact && exists(upper)) {
    visit(upper);
  }
}

Status StatFile(const std::string& path) {
  if (IsVirtualPath(path)) return StatVirtualFile(path);
  struct stat status {};
  return StatRegularFile(path, status);
}

}  // namespace

LocatedHeader LocateHeader(const char* data_path, const LocateOptions& options) {
  LocatedHeader result;
  if (data_path == nullptr) {
    result.status = Status::Fail(Reason::kBadRequest);
    return result;
  }
  QuietGdalErrors quiet;
  const std::string data(data_path);
  const PathParts parts = SplitPath(data);
  result.status = StatFile(data);
  if (!result.status.ok()) return result;

  Candidate header(ReplaceExtension(parts.name, "hdr"));
  Candidate whole_name(std::string(parts.name) + ".hdr");
  const bool has_whole_name = whole_name.Wanted() != header.Wanted();
  const EntryVisitor offer = [&](std::string_view listed) {
    header.Offer(listed);
    if (has_whole_name) whole_name.Offer(listed);
  };
  // A local directory is listed here: GDAL would open the data file for its
  // list (and wait on a FIFO put there after the stat above), its path
  // helpers split at '\' and fail on long paths, and it lists nothing for
  // a large directory or when the host set GDAL_DISABLE_READDIR_ON_OPEN.
  if (!IsVirtualPath(data)) {
    result.status = VisitOwnListing(OpenableDirectory(parts.directory), offer);
    if (!result.status.ok()) return result;
  } else {
    // GDAL's list may be missing (a web server without an index page), hold
    // the data file alone (GDAL_DISABLE_READDIR_ON_OPEN=EMPTY_DIR, the usual
    // setting for object storage) or predate the header (GDAL caches it); a
    // candidate it lacks is asked for by name.
    VisitGdalSiblings(data_path, offer);
    if (!header.Found()) {
      ProbeVirtual(std::string(parts.directory), header, offer);
      if (has_whole_name && !whole_name.Found()) {
        ProbeVirtual(std::string(parts.directory), whole_name, offer);
      }
    }
  }

  if (whole_name.Found())
    result.whole_name_path = std::string(parts.directory) + whole_name.Listed();
  if (header.Found()) {
    result.path = std::string(parts.directory) + header.Listed();
  } else if (options.also_whole_name && whole_name.Found()) {
    result.path = result.whole_name_path;
    result.took_whole_name = true;
  } else {
    result.status = Status::Fail(Reason::kNoHeader);
    result.looked_for = std::string(parts.directory) + header.Wanted();
    return result;
  }
  result.status = StatFile(result.path);
  // A listed name that leads nowhere (a dangling symbolic link) is no header.
  if (result.status.reason == Reason::kNoDataFile) result.status.reason = Reason::kNoHeader;
  return result;
}

std::string LocateHeaderFile(const char* data_path) {
  LocatedHeader found = LocateHeader(data_path);
  return found.status.ok() ? std::move(found.path) : std::string();
}

}  // namespace varnholt
