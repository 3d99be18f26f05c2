#include "platform/vsi_replace.h"

#include <cpl_string.h>
#include <cpl_vsi.h>

#include <cstdio>
#include <random>

#include "platform/path.h"
#include "platform/vsi_file.h"

namespace varnholt {
namespace {

bool StartsWith(std::string_view path, std::string_view prefix) {
  return path.substr(0, prefix.size()) == prefix;
}

bool IsObjectStore(std::string_view path) {
  return StartsWith(path, "/vsis3/") || StartsWith(path, "/vsigs/") || StartsWith(path, "/vsiaz/");
}

// Writes `content` to a new file at `path`; for an object store the upload
// happens when the handle is closed, so the close decides. `options` go to
// GDAL with the open (for an object store, as headers of the upload).
bool WriteWhole(const std::string& path, std::string_view content,
                const CPLStringList& options = CPLStringList()) {
  VSILFILE* file = VSIFOpenEx2L(path.c_str(), "wb", FALSE, options.List());
  if (file == nullptr) return false;
  const bool written =
      content.empty() || VSIFWriteL(content.data(), 1, content.size(), file) == content.size();
  const bool closed = VSIFCloseL(file) == 0;
  return written && closed;
}

// Whether the object at `path` holds `content` now, asked of the store
// itself: two fresh looks at the object with a fresh read between them, so
// that the bytes compared are those of the version both looks saw.
// kOverwritten when it holds something else or is gone.
Status CheckObjectHolds(const std::string& path, std::string_view content) {
  VirtualFileState before;
  if (const Status status = CurrentVirtualState(path, before); !status) {
    return status.reason == Reason::kNoDataFile ? Status::Fail(Reason::kOverwritten) : status;
  }
  if (before.size != static_cast<std::int64_t>(content.size())) {
    return Status::Fail(Reason::kOverwritten);
  }
  std::string held(content.size(), '\0');
  VsiReadOnlyFile file;
  if (const Status status = file.Open(path); !status) return status;
  if (file.Read(held.data(), held.size()) != held.size()) {
    const bool lost = !file.failed() || file.failure().reason == Reason::kChangedMeanwhile;
    return lost ? Status::Fail(Reason::kOverwritten) : file.failure();
  }
  file.Close();
  VirtualFileState after;
  if (const Status status = CurrentVirtualState(path, after); !status) {
    return status.reason == Reason::kNoDataFile ? Status::Fail(Reason::kOverwritten) : status;
  }
  if (after != before || held != content) return Status::Fail(Reason::kOverwritten);
  return Status::Ok();
}

// Uploads `content` over the object at `path`, which had the state
// `when_read` a moment ago. On /vsis3/ the upload carries If-Match with the
// ETag read, so a store that honours it refuses the upload when another
// writer came first; GDAL reports only a failed upload, and a fresh look at
// the object tells that refusal from other failures.
Status PutObject(const std::string& path, const VirtualFileState& when_read,
                 std::string_view content) {
  const bool conditional = StartsWith(path, "/vsis3/") && !when_read.etag.empty();
  CPLStringList condition;
  if (conditional) condition.AddNameValue("If-Match", when_read.etag.c_str());
  if (!WriteWhole(path, content, condition)) {
    VirtualFileState now;
    if (const Status status = CurrentVirtualState(path, now); !status) {
      return status.reason == Reason::kNoDataFile ? Status::Fail(Reason::kChangedMeanwhile)
                                                  : status;
    }
    if (now != when_read) {
      // Refused for the condition, or written with its answer lost.
      return CheckObjectHolds(path, content).ok() ? Status::Ok()
                                                  : Status::Fail(Reason::kChangedMeanwhile);
    }
    // Unchanged, so not refused for the condition: a store that takes no
    // condition at all gets the upload once more without it.
    if (!conditional || !WriteWhole(path, content)) return Status::Fail(Reason::kSystem);
  }
  return CheckObjectHolds(path, content);
}

// A hidden name beside `path` that names nothing yet; empty when none is
// found (64 random bits make a second attempt all but unheard of).
std::string FreshNameBeside(const std::string& path) {
  const PathParts parts = SplitPath(path);
  const std::string directory(parts.directory);
  const std::string name(parts.name);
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
  if (const Status status = StatVirtualFile(path, &state.size); !status) return status;
  // The answer to the question just asked, from GDAL's cache.
  VSIStatBufL status{};
  if (VSIStatL(path.c_str(), &status) != 0) return Status::Fail(Reason::kNoDataFile);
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

  if (how == VirtualReplacement::kWholeObject) return PutObject(path, now, content);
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
