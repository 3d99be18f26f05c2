#ifndef VARNHOLT_SRC_PLATFORM_FILE_LOCK_H
#define VARNHOLT_SRC_PLATFORM_FILE_LOCK_H

#include <string>

#include "platform/status.h"

namespace varnholt {

// An exclusive advisory lock (flock) on the file a path names, for a
// read-modify-replace that other writers must not interleave with. A
// replacement renames a new file over the path, which the lock does not
// follow; so the lock is taken on the open file and then the path is checked
// to still name that file, and taken again on the new one where it does
// not. The lock is held until the object is destroyed, after the rename.
class FileLock {
 public:
  // Waits for the lock at most about `max_wait_ms`; kBusy when another
  // holder keeps it longer. Only regular files are locked (the open does not
  // wait on a FIFO).
  static Status Acquire(const std::string& path, int max_wait_ms, FileLock& lock);

  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace varnholt

#endif  // VARNHOLT_SRC_PLATFORM_FILE_LOCK_H
