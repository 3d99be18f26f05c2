#ifndef VARNHOLT_SRC_PLATFORM_ATOMIC_FILE_H
#define VARNHOLT_SRC_PLATFORM_ATOMIC_FILE_H

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace varnholt {

// Whether Commit forces the new content to the disk before it takes the old
// file's place. Skipping the sync keeps the replacement atomic for other
// processes and after a crash of this one, but not after a power loss; it
// exists so that its cost can be measured on its own.
enum class FileSync { kSync, kSkip };

// Replaces an existing file as a whole: the new content goes to a temporary
// file beside it, which is renamed over the file once complete. Readers, and
// the file after a crash at any moment, see either the old content or the
// new, never a part. A file reached through symbolic links is replaced at its
// final target; the links stay. The new file takes the old one's permission
// bits (and, where allowed, its owner and group).
//
// Until Commit succeeds the old file is untouched; a replacement that is
// abandoned or fails removes its temporary file.
class AtomicFile {
 public:
  // Null when `path` does not name an existing file or the temporary file
  // cannot be made (no write access to the directory, for one).
  static std::unique_ptr<AtomicFile> Begin(const std::string& path);

  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Buffered in 64 KB, so that the many short lines of a header leave in a
  // few system calls; a failure here or in a previous call makes Commit fail.
  void Write(std::string_view bytes);
  // Flushes, syncs, closes and renames; false on the first step that fails,
  // in which case the old file is as it was.
  bool Commit(FileSync sync = FileSync::kSync);

 private:
  AtomicFile() = default;

  std::string target_;
  std::string temp_path_;
  std::unique_ptr<char[]> buffer_;  // the stream's; outlives it
  FILE* stream_ = nullptr;
  bool failed_ = false;
  bool committed_ = false;
};

}  // namespace varnholt

#endif  // VARNHOLT_SRC_PLATFORM_ATOMIC_FILE_H
