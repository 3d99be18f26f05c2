#ifndef VARNHOLT_SRC_PLATFORM_VSI_REPLACE_H
#define VARNHOLT_SRC_PLATFORM_VSI_REPLACE_H

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace varnholt {

// How a file of one of GDAL's virtual file systems can be replaced, if at all.
enum class VirtualReplacement {
  kNone,         // archives, plain HTTP and every other virtual file system
  kRenameOver,   // /vsimem/: the new content written whole beside the file, renamed over it
  kWholeObject,  // /vsis3/, /vsigs/, /vsiaz/: one write that replaces the object whole
};
VirtualReplacement ReplacementOf(std::string_view path);

// What tells one version of a virtual file from the next: its size, its
// modification time and, where GDAL reports one, its ETag.
struct VirtualFileState {
  std::int64_t size = 0;
  std::int64_t modified = 0;
  std::string etag;

  bool operator==(const VirtualFileState& other) const {
    return size == other.size && modified == other.modified && etag == other.etag;
  }
  bool operator!=(const VirtualFileState& other) const { return !(*this == other); }
};

// The state of `path` as its file system holds it now. On object stores
// GDAL's cached view of the path (its properties and its blocks) is dropped
// first, so that this answer, and a read of the file that follows, come from
// the store itself. A regular file only.
Status CurrentVirtualState(const std::string& path, VirtualFileState& state);

// Replaces the file at `path` by `content`, provided that it still has the
// state `when_read` (taken by CurrentVirtualState before the old content was
// read): kChangedMeanwhile otherwise, and kUnsupportedPath on a file system
// that cannot replace a file. Nothing is written on any failure before the
// write itself.
//
// An object is reported replaced only when the store, asked afresh right
// after the upload, holds exactly `content`; kOverwritten when another
// writer replaced it in between. On /vsis3/ the upload is conditional on
// the ETag read (If-Match), which stores that honour it enforce. Where the
// store does not, a writer that read the object before this upload and
// uploads after that last look overwrites this change unseen: two writers
// of one object at once can overwrite each other's changes.
Status ReplaceVirtualFile(const std::string& path, const VirtualFileState& when_read,
                          std::string_view content);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_PLATFORM_VSI_REPLACE_H
