#ifndef VARNHOLT_SRC_PLATFORM_RESOLVE_PATH_H
#define VARNHOLT_SRC_PLATFORM_RESOLVE_PATH_H

#include <string>

#include "platform/status.h"

namespace varnholt {

// A path with every symbolic link followed, as realpath gives it.
struct ResolvedPath {
  std::string path;     // absolute, without symbolic links, "." or ".."
  bool exists = false;  // false: only the last name is missing; its directory exists
};

// Resolves `path` for a writer. A symbolic link found in a sticky directory
// that anyone may write (/tmp) is followed only when its owner is the caller
// (effective uid) or the directory's owner, else kUntrustedLink: the rule of
// the kernel's protected_symlinks, applied here because a writer that
// resolves a path and then renames onto the result never lets the kernel see
// the link, and because that setting may be off. A missing last name is
// allowed (`exists` false); a missing directory gives kNoDataFile.
Status ResolvePathForWriting(const std::string& path, ResolvedPath& resolved);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_PLATFORM_RESOLVE_PATH_H
