#ifndef VARNHOLT_SRC_PLATFORM_REGULAR_FILE_H
#define VARNHOLT_SRC_PLATFORM_REGULAR_FILE_H

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <string>

#include "platform/status.h"

namespace varnholt {

// What tells one version of a file from another without reading it: a
// replacement gets a new inode, an edit in place a new size or modification
// time.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  static FileIdentity Of(const struct stat& status);
  bool operator==(const FileIdentity& other) const;
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// Ok for a regular file; kIsDirectory or kNotRegularFile for anything else.
Status RequireRegularFile(const struct stat& status);

// Looks at `path` (following symbolic links) without opening it, so that a
// FIFO or a device is refused before anything could wait on it. Missing
// files give kNoDataFile with ENOENT (or ENOTDIR).
Status StatRegularFile(const std::string& path, struct stat& status);

// Opens a regular file for reading. The open itself does not wait (a FIFO
// put in the file's place after a stat would otherwise block it until a
// writer comes); the descriptor is checked with fstat, refused unless it is
// a regular file, and then made blocking again. Close-on-exec. On failure
// `fd` is -1.
Status OpenRegularFileForReading(const std::string& path, int& fd, struct stat& status);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_PLATFORM_REGULAR_FILE_H
