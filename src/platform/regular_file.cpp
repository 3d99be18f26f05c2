/*
 * Decides whether a path or an open descriptor is a regular file and gives other kinds their own
 * failure reasons. Both the stat and the open route end in the same type check, and both report a
 * missing path alike.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace varnholt {

FileIdentity FileIdentity::Of(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

bool FileIdentity::operator==(const FileIdentity& other) const {
  // A 100-byte file rewritten in place with 100 other bytes differs only in its modification time,
  // hence the nanoseconds.
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

Status RequireRegularFile(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return Status::Ok();
  if (S_ISDIR(status.st_mode)) return Status::Fail(Reason::kIsDirectory, EISDIR);
  return Status::Fail(Reason::kNotRegularFile);
}

Status StatRegularFile(const std::string& path, struct stat& status) {
  if (::stat(path.c_str(), &status) != 0) {
    const int error = errno;
    // ENOTDIR means that a parent in the path is not a directory, so the file cannot exist either.
    if (error == ENOENT || error == ENOTDIR) return Status::Fail(Reason::kNoDataFile, error);
    return Status::FromErrno(error);
  }
  return RequireRegularFile(status);
}

Status OpenRegularFileForReading(const std::string& path, int& fd, struct stat& status) {
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return Status::Fail(Reason::kNoDataFile, error);
    return Status::FromErrno(error);
  }
  Status result = Status::Ok();
  // Checks the descriptor, not the path, so the answer holds for the file actually opened.
  if (::fstat(fd, &status) != 0) {
    result = Status::FromErrno(errno);
  } else {
    result = RequireRegularFile(status);
  }
  if (result.ok()) {
    // Reads the flags first so that only O_NONBLOCK is cleared.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
      result = Status::FromErrno(errno);
  }
  if (!result.ok()) {
    ::close(fd);
    fd = -1;
  }
  return result;
}

}  // namespace varnholt
