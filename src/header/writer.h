#ifndef VARNHOLT_SRC_HEADER_WRITER_H
#define VARNHOLT_SRC_HEADER_WRITER_H

#include <functional>
#include <string>
#include <vector>

#include "header/managed_keys.h"
#include "platform/atomic_file.h"
#include "platform/status.h"
#include "varnholt/image_header_info.h"

namespace varnholt {

// CImageHeaderInfo::SaveENVIHeader with the reason of a failure and a choice
// of whether the new header is synced to the disk before it replaces the old
// one; the member always syncs. The benchmarks use kSkip to tell the cost of
// the sync from the rest.
//
// Only an ENVI header (IsEnviHeaderFirstLine) that is text throughout and
// was read to its end is rewritten; otherwise the result is kNotEnvi or
// kNotText and nothing is written.
Status SaveHeader(CImageHeaderInfo& header, FileSync sync);

// What the faces (the command's `set`, Python's update_header) ask of a
// rewrite beyond what SaveENVIHeader does.
struct SaveOptions {
  FileSync sync = FileSync::kSync;
  // Managed keys to compose when the old header lacks them, in table order
  // after the last managed entry present (with the optional keys of the
  // table after them, as always). Without this, only the optional keys are
  // added: "byte order" set on a header that lacks it would not be written.
  std::vector<const ManagedKey*> add_if_missing;
  // A read-modify-write: the header is locked (FileLock), read afresh into
  // the record, `edit` changes the record, and the merge and the replacement
  // follow under the same lock; two writers at once both keep their changes.
  // The record's other values are those of that fresh read.
  std::function<void(ST_ImageHeaderInfo&)> edit;
  // With an edit: a header whose fresh read declares a reflectance scale
  // factor other than 1 is refused (kChangesMeaning, the record then holding
  // the factor declared) unless this is set, since every rewrite declares 1
  // and that would change the meaning of every value.
  bool reset_scale_factor = false;
  // Lines outside a brace value that begin with ";" (ENVI's comments) are
  // kept among the other entries, in their order, instead of being dropped.
  bool keep_comments = false;
  // With an edit: called under the lock with the new header text before it
  // is written (or previewed); a failure is returned as it is and nothing is
  // written.
  std::function<Status(const std::string& new_text)> check;
  // With an edit: tells whether the header was (or, with a preview, would
  // be) written. When the edit leaves every managed value as the fresh read
  // holds it and adds no key of add_if_missing, nothing is written at all:
  // the header keeps its bytes, its time and its inode, and a preview is
  // left empty.
  bool* written = nullptr;
  // The new header text goes here and nothing is written (a dry run).
  std::string* preview = nullptr;
};

// How long a locked rewrite waits for another writer's lock.
inline constexpr int kLockWaitMs = 30000;

Status SaveHeader(CImageHeaderInfo& header, const SaveOptions& options);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_HEADER_WRITER_H
