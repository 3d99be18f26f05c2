#ifndef VARNHOLT_SRC_PLATFORM_TEMPORARY_FILE_H
#define VARNHOLT_SRC_PLATFORM_TEMPORARY_FILE_H

#include <string>

#include "platform/status.h"

namespace varnholt {

// The temporary files of an atomic write: ".varnholt-XXXXXX" beside the
// target (short, hidden, random). Each is held under an exclusive flock by
// its writer from its creation until it is renamed or removed, so that a
// temporary file nobody holds is known to be a killed writer's leftover.

// A locked temporary file in `directory` ("dir/" or "" for the working
// directory): `fd` for writing, `lock_fd` to be closed only once the file is
// renamed or removed (the lock outlives the writing descriptor's close).
struct TemporaryFile {
  int fd = -1;
  int lock_fd = -1;
  std::string path;
};
Status MakeTemporaryFile(const std::string& directory, TemporaryFile& file);

// Removes the temporary files in `directory` that a killed writer left: those
// of the caller (root: anyone's) that no writer holds. Nothing else is
// touched, and nothing is waited for.
void RemoveAbandonedTemporaryFiles(const std::string& directory);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_PLATFORM_TEMPORARY_FILE_H
