/*
 * Sends bytes straight to a descriptor that cannot be replaced by a rename. Open tests the path,
 * opens it without waiting and then checks the opened descriptor again, as the path may have
 * changed in between. Write keeps the first failure in `status_`, which turns later writes into
 * no-ops and which Close reports.
 */
#include "platform/stream_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace varnholt {
namespace {

bool IsStream(mode_t mode) {
  return !S_ISREG(mode) && !S_ISDIR(mode);
}

Status WriteFailure(int error) {
  // EPIPE is seen here only if SIGPIPE does not end the process first.
  return error == EPIPE ? Status::Fail(Reason::kNoReader, error) : Status::FromErrno(error);
}

}  // namespace

bool StreamOutput::Names(const std::string& path) {
  if (path == "-") return true;
  struct stat target {};
  return ::stat(path.c_str(), &target) == 0 && IsStream(target.st_mode);
}

std::unique_ptr<StreamOutput> StreamOutput::Open(const std::string& path, Status& status) {
  status = Status::Ok();
  if (path == "-") return std::unique_ptr<StreamOutput>(new StreamOutput(STDOUT_FILENO, false));
  if (!Names(path)) return nullptr;
  // Without O_NONBLOCK, opening a FIFO that no process reads would wait
  // for one forever.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // ENXIO is how a non-blocking open for writing reports a FIFO without a reader.
    status = errno == ENXIO ? Status::Fail(Reason::kNoReader, errno) : Status::FromErrno(errno);
    return nullptr;
  }
  struct stat opened {};
  // O_NONBLOCK was needed only for the open; left on, a full pipe would fail a write with EAGAIN
  // instead of waiting.
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &opened) != 0 || !IsStream(opened.st_mode) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    // Replaced by a regular file meanwhile (or the system failed): written
    // as a file by the caller, never here without its atomic replace.
    const int error = errno;
    ::close(fd);
    // If fstat failed, the zeroed mode still counts as a stream, so the error is reported.
    status = IsStream(opened.st_mode) ? Status::FromErrno(error) : Status::Ok();
    return nullptr;
  }
  return std::unique_ptr<StreamOutput>(new StreamOutput(fd, true));
}

StreamOutput::~StreamOutput() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

void StreamOutput::Write(std::string_view bytes) {
  while (status_.ok() && !bytes.empty()) {
    const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write of 0 bytes becomes EIO, as retrying it could loop forever.
      status_ = WriteFailure(put < 0 ? errno : EIO);
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

bool StreamOutput::Close() {
  if (owned_ && fd_ >= 0) {
    if (::close(fd_) != 0 && status_.ok() && errno != EINTR) status_ = WriteFailure(errno);
    // Keeps the destructor or a second Close from closing a descriptor number that may since have
    // been reused.
    fd_ = -1;
  }
  return status_.ok();
}

}  // namespace varnholt
