#include "platform/vsi_replace.h"

#include <cpl_string.h>
#include <cpl_vsi.h>

#include <cstdio>
#include <random>

namespace varnholt {
namespace {

bool StartsWith(std::string_view path, std::string_view prefix) {
  return path.substr(0, prefix.size()) == prefix;
}

bool IsObjectStore(std::string_view path) {
  return StartsWith(path, "/vsis3/") || StartsWith(path, "/vsigs/") || StartsWith(path, "/vsiaz/");
}

// Writes `content` to a new file at `path`; for an object store the upload
// happens when the handle is closed, so the close decides.
bool WriteWhole(const std::string& path, std::string_view content) {
  VSILFILE* file = VSIFOpenL(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written =
      content.empty() || VSIFWriteL(content.data(), 1, content.size(), file) == content.size();
  const bool closed = VSIFCloseL(file) == 0;
  return written && closed;
}

// A hidden name beside `path` that names nothing yet; empty when none is
// found (64 random bits make a second attempt all but unheard of).
std::string FreshNameBeside(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = path.substr(0, slash + 1);
  const std::string name = path.substr(slash + 1);
  std::random_device random;
  for (int attempt = 0; attempt < 8; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%08x%08x", random(), random());
    std::string candidate = directory + "." + name + suffix;
    VSIStatBufL status{};
    if (VSIStatExL(candidate.c_str(), &status, VSI_STAT_EXISTS_FLAG) != 0) return candidate;
  }
  return {};
}

}  // namespace

VirtualReplacement ReplacementOf(std::string_view path) {
  if (StartsWith(path, "/vsimem/")) return VirtualReplacement::kRenameOver;
  if (IsObjectStore(path)) return VirtualReplacement::kWholeObject;
  return VirtualReplacement::kNone;
}

Status CurrentVirtualState(const std::string& path, VirtualFileState& state) {
  if (IsObjectStore(path)) VSICurlPartialClearCache(path.c_str());
  VSIStatBufL status{};
  const int wanted = VSI_STAT_EXISTS_FLAG | VSI_STAT_NATURE_FLAG | VSI_STAT_SIZE_FLAG;
  if (VSIStatExL(path.c_str(), &status, wanted) != 0) return Status::Fail(Reason::kNoDataFile);
  if (VSI_ISDIR(status.st_mode)) return Status::Fail(Reason::kIsDirectory);
  if (!VSI_ISREG(status.st_mode)) return Status::Fail(Reason::kNotRegularFile);
  state.size = static_cast<std::int64_t>(status.st_size);
  state.modified = static_cast<std::int64_t>(status.st_mtime);
  state.etag.clear();
  if (IsObjectStore(path)) {
    // The headers of a fresh request for the object; an object store that
    // sends no ETag leaves size and time alone to tell versions apart.
    char** headers = VSIGetFileMetadata(path.c_str(), "HEADERS", nullptr);
    if (const char* etag = CSLFetchNameValue(headers, "ETag"); etag != nullptr) state.etag = etag;
    CSLDestroy(headers);
  }
  return Status::Ok();
}

Status ReplaceVirtualFile(const std::string& path, const VirtualFileState& when_read,
                          std::string_view content) {
  const VirtualReplacement how = ReplacementOf(path);
  if (how == VirtualReplacement::kNone) return Status::Fail(Reason::kUnsupportedPath);
  VirtualFileState now;
  if (const Status status = CurrentVirtualState(path, now); !status) return status;
  if (now != when_read) return Status::Fail(Reason::kChangedMeanwhile);

  if (how == VirtualReplacement::kWholeObject) {
    return WriteWhole(path, content) ? Status::Ok() : Status::Fail(Reason::kSystem);
  }
  // In memory a rename is atomic for every other thread of the process.
  const std::string temporary = FreshNameBeside(path);
  if (temporary.empty()) return Status::Fail(Reason::kSystem);
  if (!WriteWhole(temporary, content) || VSIRename(temporary.c_str(), path.c_str()) != 0) {
    VSIUnlink(temporary.c_str());
    return Status::Fail(Reason::kSystem);
  }
  return Status::Ok();
}

}  // namespace varnholt
