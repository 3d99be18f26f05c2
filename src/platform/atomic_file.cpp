#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace varnholt {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes a rename in `directory` durable; a failure here changes nothing for
// readers, so it is not reported.
void SyncDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::unique_ptr<AtomicFile> AtomicFile::Begin(const std::string& path) {
  // Resolve symbolic links so that the link's target is replaced: renaming
  // over the link itself would turn it into a plain file.
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return nullptr;
  std::unique_ptr<AtomicFile> file(new AtomicFile());
  file->target_ = resolved;
  struct stat old_status {};
  if (::stat(file->target_.c_str(), &old_status) != 0 || !S_ISREG(old_status.st_mode)) {
    return nullptr;
  }

  // A hidden name beside the target, so that the rename stays within one
  // file system and no reader takes the temporary file for a header.
  std::string name = DirectoryOf(file->target_) + "/." + FileNameOf(file->target_) + ".XXXXXX";
  std::vector<char> writable(name.begin(), name.end());
  writable.push_back('\0');
  const int fd = ::mkstemp(writable.data());
  if (fd < 0) return nullptr;
  file->temp_path_ = writable.data();
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);

  // Owner first: changing it clears set-id bits, which the mode then restores.
  // Only a privileged process may give a file away, so failure is normal.
  if (::fchown(fd, old_status.st_uid, old_status.st_gid) != 0) {
    // The file stays with the writing user; the mode below still applies.
  }
  if (::fchmod(fd, old_status.st_mode & 07777) != 0) {
    ::close(fd);
    return nullptr;  // the destructor removes the temporary file
  }
  file->stream_ = ::fdopen(fd, "w");
  if (file->stream_ == nullptr) {
    ::close(fd);
    return nullptr;
  }
  // Without a buffer of its own the stream keeps a few kilobytes, whatever
  // size it is asked for.
  file->buffer_.reset(new char[kBufferSize]);
  if (std::setvbuf(file->stream_, file->buffer_.get(), _IOFBF, kBufferSize) != 0) return nullptr;
  return file;
}

AtomicFile::~AtomicFile() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (!committed_ && !temp_path_.empty()) ::unlink(temp_path_.c_str());
}

void AtomicFile::Write(std::string_view bytes) {
  if (failed_ || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) failed_ = true;
}

bool AtomicFile::Commit(FileSync sync) {
  if (stream_ == nullptr || committed_) return false;
  bool ok = !failed_ && std::fflush(stream_) == 0 && !std::ferror(stream_);
  if (ok && sync == FileSync::kSync) ok = ::fsync(::fileno(stream_)) == 0;
  // fclose can report a write error of its own (delayed allocation, quotas).
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!ok || !closed) return false;
  if (::rename(temp_path_.c_str(), target_.c_str()) != 0) return false;
  committed_ = true;
  if (sync == FileSync::kSync) SyncDirectory(DirectoryOf(target_));
  return true;
}

}  // namespace varnholt
