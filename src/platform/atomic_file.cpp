#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/path.h"
#include "platform/resolve_path.h"
#include "platform/temporary_file.h"

namespace varnholt {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kAccessAcl[] = "system.posix_acl_access";

// The process's umask, read without setting it: umask() would change it for
// every thread of the host for a moment.
mode_t CurrentUmask() {
  mode_t mask = 022;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, "Umask:", 6) == 0) {
        mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8)) & 0777;
        break;
      }
    }
    std::fclose(status);
  }
  return mask;
}

// The names list of llistxattr or the value of lgetxattr, grown until it
// fits (the attribute may grow between the size query and the read).
template <typename Call>
bool ReadAttributeBytes(Call call, std::vector<char>& bytes) {
  for (;;) {
    const ssize_t size = call(nullptr, 0);
    if (size < 0) return false;
    bytes.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    const ssize_t got = call(bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

// Copies every extended attribute of `from` (a path without symbolic links)
// to the open file `to`. An ACL that `to` inherited from its directory's
// default ACL, where `from` has none, is removed: it would grant what the
// old file did not.
Status CopyExtendedAttributes(const std::string& from, int to) {
  std::vector<char> names;
  if (!ReadAttributeBytes(
          [&](char* out, std::size_t size) { return ::llistxattr(from.c_str(), out, size); },
          names)) {
    if (errno == ENOTSUP) return Status::Ok();  // a file system without attributes has none
    return Status::Fail(Reason::kAttributesLost, errno);
  }
  bool has_access_acl = false;
  std::vector<char> value;
  std::vector<char> present;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    if (*name == '\0') continue;
    if (std::strcmp(name, kAccessAcl) == 0) has_access_acl = true;
    if (!ReadAttributeBytes(
            [&](char* out, std::size_t size) { return ::lgetxattr(from.c_str(), name, out, size); },
            value)) {
      if (errno == ENODATA) continue;  // removed since it was listed
      return Status::Fail(Reason::kAttributesLost, errno);
    }
    // Attributes the system gave the new file already (a security label)
    // need no setting, which could be refused.
    if (ReadAttributeBytes(
            [&](char* out, std::size_t size) { return ::fgetxattr(to, name, out, size); },
            present) &&
        present == value) {
      continue;
    }
    if (::fsetxattr(to, name, value.data(), value.size(), 0) != 0) {
      return Status::Fail(Reason::kAttributesLost, errno);
    }
  }
  if (!has_access_acl && ::fremovexattr(to, kAccessAcl) != 0 && errno != ENODATA &&
      errno != ENOTSUP) {
    return Status::Fail(Reason::kAttributesLost, errno);
  }
  return Status::Ok();
}

// A failed system call on a path the caller named.
Status PathError(int error) {
  if (error == ENOENT || error == ENOTDIR) return Status::Fail(Reason::kNoDataFile, error);
  return Status::FromErrno(error);
}

}  // namespace

void SyncDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

Status AtomicFile::MakeTemporary(mode_t mode, const std::string& temporary) {
  if (!temporary.empty()) {
    fd_ = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 S_IRUSR | S_IWUSR);
    if (fd_ < 0) return PathError(errno);
    temp_path_ = temporary;
  } else {
    // A short hidden name beside the target, so that the rename stays within
    // one file system, no reader takes the temporary file for a header, and a
    // target whose name is as long as the file system allows still works.
    // What killed writers left there goes first.
    const std::string directory(SplitPath(target_).directory);
    RemoveAbandonedTemporaryFiles(directory);
    TemporaryFile temporary_file;
    if (const Status made = MakeTemporaryFile(directory, temporary_file); !made) {
      return PathError(made.system_error);
    }
    fd_ = temporary_file.fd;
    lock_fd_ = temporary_file.lock_fd;
    temp_path_ = temporary_file.path;
  }
  if (::fchmod(fd_, mode) != 0) return Status::Fail(Reason::kOwnerWouldChange, errno);
  return Status::Ok();
}

std::unique_ptr<AtomicFile> AtomicFile::Replace(const std::string& path, const FileIdentity* read,
                                                Status& status, const std::string& temporary) {
  // Resolve symbolic links so that the link's target is replaced: renaming
  // over the link itself would turn it into a plain file.
  ResolvedPath resolved;
  status = ResolvePathForWriting(path, resolved);
  if (!status.ok()) return nullptr;
  if (!resolved.exists) {
    status = Status::Fail(Reason::kNoDataFile, ENOENT);
    return nullptr;
  }
  std::unique_ptr<AtomicFile> file(new AtomicFile());
  file->target_ = resolved.path;
  file->replacing_ = true;
  struct stat old_status {};
  status = StatRegularFile(file->target_, old_status);
  if (!status.ok()) return nullptr;
  file->expected_ = FileIdentity::Of(old_status);
  if (read != nullptr && *read != file->expected_) {
    status = Status::Fail(Reason::kChangedMeanwhile);
    return nullptr;
  }
  if (old_status.st_nlink > 1) {
    status = Status::Fail(Reason::kHardLinked);
    return nullptr;
  }
  // The kernel's own check, with the effective ids, the mode, the ACL and a
  // read-only mount taken into account.
  if (::faccessat(AT_FDCWD, file->target_.c_str(), W_OK, AT_EACCESS) != 0) {
    status = Status::FromErrno(errno);
    return nullptr;
  }

  status = file->MakeTemporary(S_IRUSR | S_IWUSR, temporary);
  if (!status.ok()) return nullptr;  // the destructor removes the temporary file
  struct stat temp_status {};
  if (::fstat(file->fd_, &temp_status) != 0) {
    status = Status::FromErrno(errno);
    return nullptr;
  }
  // Owner first: changing it clears set-id bits, which the mode then
  // restores. Only a privileged process may give a file away; anyone else
  // can keep the owner only of his own files.
  if ((temp_status.st_uid != old_status.st_uid || temp_status.st_gid != old_status.st_gid) &&
      ::fchown(file->fd_, old_status.st_uid, old_status.st_gid) != 0) {
    status = Status::Fail(Reason::kOwnerWouldChange, errno);
    return nullptr;
  }
  status = CopyExtendedAttributes(file->target_, file->fd_);
  if (!status.ok()) return nullptr;
  if (::fchmod(file->fd_, old_status.st_mode & 07777) != 0) {
    status = Status::Fail(Reason::kOwnerWouldChange, errno);
    return nullptr;
  }
  status = file->OpenStream();
  if (!status.ok()) return nullptr;
  return file;
}

std::unique_ptr<AtomicFile> AtomicFile::Create(const std::string& path, ExistingFile existing,
                                               Status& status, const std::string& temporary) {
  struct stat old_status {};
  if (::lstat(path.c_str(), &old_status) == 0) {
    if (existing == ExistingFile::kReplace) return Replace(path, nullptr, status, temporary);
    status = Status::Fail(Reason::kAlreadyExists, EEXIST);
    return nullptr;
  }
  if (errno != ENOENT) {
    status = PathError(errno);
    return nullptr;
  }
  ResolvedPath resolved;
  status = ResolvePathForWriting(path, resolved);
  if (!status.ok()) return nullptr;
  std::unique_ptr<AtomicFile> file(new AtomicFile());
  file->target_ = resolved.path;
  status = file->MakeTemporary(0666 & ~CurrentUmask(), temporary);
  if (!status.ok()) return nullptr;
  status = file->OpenStream();
  if (!status.ok()) return nullptr;
  return file;
}

Status AtomicFile::OpenStream() {
  stream_ = ::fdopen(fd_, "w");
  if (stream_ == nullptr) return Status::FromErrno(errno);
  fd_ = -1;
  // Without a buffer of its own the stream keeps a few kilobytes, whatever
  // size it is asked for.
  buffer_.reset(new char[kBufferSize]);
  if (std::setvbuf(stream_, buffer_.get(), _IOFBF, kBufferSize) != 0) {
    return Status::FromErrno(errno);
  }
  return Status::Ok();
}

AtomicFile::~AtomicFile() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !keep_temporary_ && !temp_path_.empty()) ::unlink(temp_path_.c_str());
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void AtomicFile::Write(std::string_view bytes) {
  if (!status_.ok() || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) {
    status_ = Status::FromErrno(errno);
  }
}

void AtomicFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
  if (!status_.ok() || bytes.empty()) return;
  if (std::fflush(stream_) != 0) {
    status_ = Status::FromErrno(errno);
    return;
  }
  const int fd = ::fileno(stream_);
  while (!bytes.empty()) {
    const ssize_t put = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      status_ = Status::FromErrno(put < 0 ? errno : ENOSPC);
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
    offset += static_cast<std::uint64_t>(put);
  }
}

bool AtomicFile::Commit(FileSync sync) {
  return Prepare(sync) && Publish(sync);
}

bool AtomicFile::Prepare(FileSync sync) {
  if (stream_ == nullptr || prepared_) {
    if (status_.ok()) status_ = Status::Fail(Reason::kBadRequest);
    return false;
  }
  if (status_.ok() && (std::fflush(stream_) != 0 || std::ferror(stream_))) {
    status_ = Status::FromErrno(errno);
  }
  if (status_.ok() && sync == FileSync::kSync && ::fsync(::fileno(stream_)) != 0) {
    status_ = Status::FromErrno(errno);
  }
  // fclose can report a write error of its own (delayed allocation, quotas).
  const bool closed = std::fclose(stream_) == 0;
  const int close_error = errno;
  stream_ = nullptr;
  if (status_.ok() && !closed) status_ = Status::FromErrno(close_error);
  prepared_ = status_.ok();
  return prepared_;
}

Status AtomicFile::CheckTarget() const {
  if (!replacing_) return Status::Ok();  // the rename itself refuses an existing name
  struct stat now {};
  if (::stat(target_.c_str(), &now) != 0 || FileIdentity::Of(now) != expected_) {
    return Status::Fail(Reason::kChangedMeanwhile);
  }
  return Status::Ok();
}

bool AtomicFile::Publish(FileSync sync) {
  if (!prepared_ || committed_) {
    if (status_.ok()) status_ = Status::Fail(Reason::kBadRequest);
    return false;
  }
  if (replacing_) {
    if (status_ = CheckTarget(); !status_.ok()) return false;
    if (::rename(temp_path_.c_str(), target_.c_str()) != 0) {
      status_ = Status::FromErrno(errno);
      return false;
    }
  } else if (::renameat2(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, target_.c_str(),
                         RENAME_NOREPLACE) != 0) {
    // File systems without the flag get the same guarantee from link, which
    // never replaces a name either.
    if (errno != EINVAL && errno != ENOSYS) {
      status_ =
          errno == EEXIST ? Status::Fail(Reason::kAlreadyExists, EEXIST) : Status::FromErrno(errno);
      return false;
    }
    if (::link(temp_path_.c_str(), target_.c_str()) != 0) {
      status_ =
          errno == EEXIST ? Status::Fail(Reason::kAlreadyExists, EEXIST) : Status::FromErrno(errno);
      return false;
    }
    ::unlink(temp_path_.c_str());
  }
  committed_ = true;
  // The lock stays with the file it now names: let go of it at once.
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
  if (sync == FileSync::kSync) SyncDirectory(OpenableDirectory(SplitPath(target_).directory));
  return true;
}

}  // namespace varnholt
