#include "platform/loaded_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace varnholt {
namespace {

// Owns a file descriptor for the duration of the read.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool ReadAll(int fd, std::vector<char>& bytes) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) return false;
  // One read normally does it; the loop covers short reads and a file that
  // grows while it is read.
  std::size_t size = status.st_size > 0 ? static_cast<std::size_t>(status.st_size) : 0;
  bytes.resize(size + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  bytes.resize(used);
  return true;
}

}  // namespace

std::unique_ptr<LoadedText> LoadedText::Open(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return nullptr;
  std::unique_ptr<LoadedText> text(new LoadedText());
  if (!ReadAll(fd.get(), text->bytes_)) return nullptr;
  // fmemopen refuses an empty buffer on some C libraries; an empty file is
  // served from /dev/null instead, which reads as end of file at once.
  text->stream_ = text->bytes_.empty() ? std::fopen("/dev/null", "r")
                                       : fmemopen(text->bytes_.data(), text->bytes_.size(), "r");
  if (text->stream_ == nullptr) return nullptr;
  return text;
}

LoadedText::~LoadedText() {
  if (stream_ != nullptr) std::fclose(stream_);
}

}  // namespace varnholt
