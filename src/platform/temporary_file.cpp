#include "platform/temporary_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/path.h"

namespace varnholt {
namespace {

constexpr char kPrefix[] = ".varnholt-";
constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
constexpr std::size_t kRandomLength = 6;  // mkostemp's XXXXXX

bool IsTemporaryName(const char* name) {
  if (std::strncmp(name, kPrefix, kPrefixLength) != 0) return false;
  const char* random = name + kPrefixLength;
  std::size_t length = 0;
  for (; random[length] != '\0'; ++length) {
    const char c = random[length];
    const bool alphanumeric =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alphanumeric) return false;
  }
  return length == kRandomLength;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

Status MakeTemporaryFile(const std::string& directory, TemporaryFile& file) {
  // A sweeper may take a fresh file for a leftover in the instant before it
  // is locked, and remove it: such a file is given up for another.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = directory + kPrefix + "XXXXXX";
    std::vector<char> writable(name.begin(), name.end());
    writable.push_back('\0');
    const int fd = ::mkostemp(writable.data(), O_CLOEXEC);
    if (fd < 0) return Status::FromErrno(errno);
    struct stat status {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &status) != 0 || status.st_nlink == 0) {
      ::close(fd);
      continue;
    }
    const int lock_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lock_fd < 0) {
      const int error = errno;
      ::unlink(writable.data());
      ::close(fd);
      return Status::FromErrno(error);
    }
    file.fd = fd;
    file.lock_fd = lock_fd;
    file.path = writable.data();
    return Status::Ok();
  }
  return Status::FromErrno(EEXIST);
}

void RemoveAbandonedTemporaryFiles(const std::string& directory) {
  DIR* listing = ::opendir(OpenableDirectory(directory).c_str());
  if (listing == nullptr) return;
  const int directory_fd = ::dirfd(listing);
  const uid_t caller = ::geteuid();
  while (const dirent* entry = ::readdir(listing)) {
    if (!IsTemporaryName(entry->d_name)) continue;
    // Only regular files of the caller's, and never through a link: the
    // open below must not wait on a FIFO or touch a device.
    struct stat named {};
    if (::fstatat(directory_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(named.st_mode) || (caller != 0 && named.st_uid != caller)) {
      continue;
    }
    const int fd = ::openat(directory_fd, entry->d_name,
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && SameFile(opened, named) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Held now by this process: no writer can take it back, so the name is
      // removed if it still names this file.
      struct stat again {};
      if (::fstatat(directory_fd, entry->d_name, &again, AT_SYMLINK_NOFOLLOW) == 0 &&
          SameFile(again, opened)) {
        ::unlinkat(directory_fd, entry->d_name, 0);
      }
    }
    ::close(fd);
  }
  ::closedir(listing);
}

}  // namespace varnholt
