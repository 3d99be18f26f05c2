/*
 * Reads a file by path through one of two backends, a local descriptor or a GDAL virtual file,
 * chosen when it is opened. Each later call asks the virtual file first and falls back to the
 * descriptor. Sequential reads keep the reason for a short result in the object, while positioned
 * reads return it directly.
 */
#include "platform/read_only_file.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>

#include "platform/regular_file.h"

namespace varnholt {

ReadOnlyFile::~ReadOnlyFile() {
  Close();
}

Status ReadOnlyFile::Open(const char* path) {
  // Closing first means that a failed open leaves nothing open, not the previous file.
  Close();
  if (path == nullptr) return Status::Fail(Reason::kBadRequest);
  if (IsVirtualPath(path)) return virtual_file_.Open(path);
  struct stat status {};
  const Status opened = OpenRegularFileForReading(path, fd_, status);
  size_ = opened.ok() ? static_cast<std::int64_t>(status.st_size) : 0;
  return opened;
}

std::optional<std::int64_t> ReadOnlyFile::Size() const {
  if (virtual_file_.IsOpen()) return virtual_file_.size();
  if (fd_ < 0) return std::nullopt;
  return size_;
}

bool ReadOnlyFile::Seek(std::int64_t offset) {
  if (virtual_file_.IsOpen()) return virtual_file_.Seek(offset);
  if (fd_ < 0 || offset < 0) return false;
  // The offset is not negative here, so the unsigned comparison is exact; it matters where off_t
  // is narrower than 64 bits.
  if (static_cast<std::uint64_t>(offset) >
      static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
    return false;
  return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

std::size_t ReadOnlyFile::Read(void* buffer, std::size_t count) {
  // Cleared first, so that a whole read does not report an earlier read's failure.
  short_read_ = Status::Ok();
  if (virtual_file_.IsOpen()) {
    const std::size_t got = virtual_file_.Read(buffer, count);
    if (got < count) {
      short_read_ =
          virtual_file_.failed() ? virtual_file_.failure() : Status::Fail(Reason::kShortData);
    }
    return got;
  }
  if (fd_ < 0) {
    // Asking for zero bytes is a whole read even with no file open.
    if (count > 0) short_read_ = Status::Fail(Reason::kBadRequest);
    return 0;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  // One read() may deliver less than asked (Linux stops near 2 GiB per call,
  // a signal can interrupt it), so keep reading until the count, the end of
  // the file or an error.
  constexpr std::size_t kMaxChunk = std::numeric_limits<ssize_t>::max();
  std::size_t delivered = 0;
  // With 10 bytes asked and 6 left, the first pass delivers 6 and the second gets 0, so the result
  // is 6 with kShortData.
  while (delivered < count) {
    const ssize_t got = ::read(fd_, out + delivered, std::min(count - delivered, kMaxChunk));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      short_read_ = Status::FromErrno(errno);
      // Bytes delivered before the error still count in the result.
      break;
    }
    if (got == 0) {
      short_read_ = Status::Fail(Reason::kShortData);
      break;
    }
    delivered += static_cast<std::size_t>(got);
  }
  return delivered;
}

Status ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
  if (virtual_file_.IsOpen()) {
    // Held across both seek and read, so that another ReadAt cannot move the shared position
    // between them.
    const std::lock_guard<std::mutex> lock(virtual_lock_);
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
        !virtual_file_.Seek(static_cast<std::int64_t>(offset))) {
      return Status::Fail(Reason::kShortData);
    }
    if (virtual_file_.Read(buffer, count) == count) return Status::Ok();
    return virtual_file_.failed() ? virtual_file_.failure() : Status::Fail(Reason::kShortData);
  }
  if (fd_ < 0) return Status::Fail(Reason::kBadRequest);
  auto* out = static_cast<unsigned char*>(buffer);
  constexpr std::size_t kMaxChunk = std::numeric_limits<ssize_t>::max();
  std::size_t delivered = 0;
  while (delivered < count) {
    const std::uint64_t at = offset + delivered;
    // The first test catches unsigned wraparound of the sum, the second an offset that pread's
    // signed type cannot hold. Both lie past any possible end of file.
    if (at < offset || at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
      return Status::Fail(Reason::kShortData);
    }
    const ssize_t got = ::pread(fd_, out + delivered, std::min(count - delivered, kMaxChunk),
                                static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Status::FromErrno(errno);
    if (got == 0) return Status::Fail(Reason::kShortData);
    delivered += static_cast<std::size_t>(got);
  }
  return Status::Ok();
}

void ReadOnlyFile::Close() {
  virtual_file_.Close();
  if (fd_ >= 0) ::close(fd_);
  // Marks the descriptor as gone, so a second Close, or the destructor after Close, does not close
  // a number since reused.
  fd_ = -1;
}

Status ReadWholeFile(const std::string& path, std::string& text, std::uint64_t limit) {
  ReadOnlyFile file;
  if (const Status opened = file.Open(path.c_str()); !opened) return opened;
  const std::optional<std::int64_t> size = file.Size();
  // The limit is inclusive and tested before allocating: with a limit of 100, a file of 100 bytes
  // passes and one of 101 is refused.
  if (!size || static_cast<std::uint64_t>(*size) > limit) return Status::Fail(Reason::kBadRequest);
  std::string bytes(static_cast<std::size_t>(*size), '\0');
  if (file.Read(bytes.data(), bytes.size()) != bytes.size()) return file.ShortReadStatus();
  // Assigned only after a whole read, so the caller's text is untouched on failure.
  text = std::move(bytes);
  return Status::Ok();
}

}  // namespace varnholt
