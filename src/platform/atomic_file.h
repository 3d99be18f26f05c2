#ifndef VARNHOLT_SRC_PLATFORM_ATOMIC_FILE_H
#define VARNHOLT_SRC_PLATFORM_ATOMIC_FILE_H

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/regular_file.h"
#include "platform/status.h"

namespace varnholt {

// Whether Commit forces the new content to the disk before it takes the old
// file's place. Skipping the sync keeps the replacement atomic for other
// processes and after a crash of this one, but not after a power loss; it
// exists so that its cost can be measured on its own.
enum class FileSync { kSync, kSkip };

// What Create does when the path already names a file.
enum class ExistingFile {
  kRefuse,   // fail with kAlreadyExists; never overwrites, even at the last moment
  kReplace,  // replace it under the rules of Replace
};

// Writes a file as a whole: the new content goes to a temporary file beside
// it (made with mkostemp under a short hidden name, close-on-exec), which is
// renamed into place once complete and synced. Readers, and the file after a
// crash at any moment, see either the old content or the new, never a part.
// Until Commit succeeds the old file is untouched; a write that is abandoned
// or fails removes its temporary file.
//
// Replacing an existing file is done only where an in-place rewrite would
// have been allowed and would have kept everything about the file but its
// text, since the rename needs write access to the directory only:
//  - the path must name a regular file (through symbolic links, whose final
//    target is replaced; the links stay, and another user's link in a sticky
//    world-writable directory is not followed: see ResolvePathForWriting),
//    with a single link: the other names of a hard-linked file would keep the
//    old text (kHardLinked);
//  - the caller's effective ids must be allowed to open it for writing, by
//    its mode and its ACL (kPermission);
//  - the new file gets the old one's owner, group and mode, or the write is
//    refused (kOwnerWouldChange): a user who may write a colleague's file in
//    a shared directory cannot give it away to himself;
//  - every extended attribute, POSIX ACLs included, is copied (kAttributesLost);
//  - just before the rename the path must still name the file that was read
//    (device, inode, size, modification time), or nothing is renamed
//    (kChangedMeanwhile). A change in the instant between that check and the
//    rename is not caught; only a lock shared by all writers could.
class AtomicFile {
 public:
  // Starts the replacement of the existing file `path`. `read` is the
  // identity of the version the caller read (TextStream::identity), checked
  // now and again just before the rename; null checks only that the file
  // does not change during the write. Null result, with the reason in
  // `status`, when any rule above refuses or the temporary cannot be made.
  //
  // `temporary`, when given, is the temporary file's path instead of a random
  // name: it must lie in the directory of the resolved target, and is made
  // only where no file of that name exists (a journal of several
  // replacements names its temporaries in advance).
  static std::unique_ptr<AtomicFile> Replace(const std::string& path, const FileIdentity* read,
                                             Status& status, const std::string& temporary = {});

  // Starts a file at `path`, which need not exist (its directory must;
  // links on the way are resolved as for Replace). A new file gets the mode
  // an ordinary creation would give it (0666 less the umask).
  static std::unique_ptr<AtomicFile> Create(const std::string& path, ExistingFile existing,
                                            Status& status, const std::string& temporary = {});

  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Buffered in 64 KB, so that the many short lines of a header leave in a
  // few system calls; a failure here or in a previous call makes Commit fail.
  void Write(std::string_view bytes);
  // Writes `bytes` at `offset` of the new content, for content made out of
  // order (an image's band planes, a line block at a time); the file grows
  // as needed. Write's buffer is flushed first. Failures as for Write.
  void WriteAt(std::uint64_t offset, std::string_view bytes);
  // Prepare, then Publish; false on the first step that fails, with the
  // reason in status(), in which case the old file is as it was and the
  // temporary file is gone.
  bool Commit(FileSync sync = FileSync::kSync);

  // The two halves of Commit, for a caller that replaces several files
  // together: Prepare flushes, syncs and closes the temporary file, so that
  // the new content is complete on disk while the old file is untouched;
  // Publish checks that the target is still the file it was (for a
  // replacement) or still absent (for a new file), renames the temporary
  // file over it and, with kSync, syncs the directory.
  bool Prepare(FileSync sync = FileSync::kSync);
  bool Publish(FileSync sync = FileSync::kSync);
  // Whether Publish would find the target as it must be; no change.
  Status CheckTarget() const;
  // Leaves the temporary file where it is when this object is destroyed
  // unpublished, for a journal that names it to resolve.
  void KeepTemporary() { keep_temporary_ = true; }

  const Status& status() const { return status_; }
  const std::string& target() const { return target_; }  // resolved: no links
  const std::string& temporary_path() const { return temp_path_; }
  bool replacing() const { return replacing_; }

 private:
  AtomicFile() = default;
  Status MakeTemporary(mode_t mode, const std::string& temporary);
  Status OpenStream();

  std::string target_;
  std::string temp_path_;
  bool replacing_ = false;          // false: target must not exist at the rename
  FileIdentity expected_;           // the target as it must still be at the rename
  std::unique_ptr<char[]> buffer_;  // the stream's; outlives it
  FILE* stream_ = nullptr;
  int fd_ = -1;       // the temporary file, until the stream owns it
  int lock_fd_ = -1;  // holds a random-named temporary file's lock until it is renamed or removed
  Status status_;
  bool prepared_ = false;
  bool committed_ = false;
  bool keep_temporary_ = false;
};

// Makes the renames and removals in `directory` durable; a failure changes
// nothing for readers, so it is not reported.
void SyncDirectory(const std::string& directory);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_PLATFORM_ATOMIC_FILE_H
