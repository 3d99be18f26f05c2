#include "platform/file_lock.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/regular_file.h"

namespace varnholt {

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

Status FileLock::Acquire(const std::string& path, int max_wait_ms, FileLock& lock) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_wait_ms);
  for (;;) {
    int fd = -1;
    struct stat opened {};
    if (const Status status = OpenRegularFileForReading(path, fd, opened); !status) return status;
    // Polled, so that a holder that never lets go cannot make us wait forever.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      if (error != EWOULDBLOCK && error != EINTR) {
        ::close(fd);
        return Status::FromErrno(error);
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        ::close(fd);
        return Status::Fail(Reason::kBusy);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Another writer may have renamed its new file over the path between our
    // open and our lock: the lock then holds a file nobody reads any more.
    struct stat now {};
    if (::stat(path.c_str(), &now) == 0 && now.st_dev == opened.st_dev &&
        now.st_ino == opened.st_ino) {
      if (lock.fd_ >= 0) ::close(lock.fd_);
      lock.fd_ = fd;
      return Status::Ok();
    }
    ::close(fd);
    if (std::chrono::steady_clock::now() >= deadline) return Status::Fail(Reason::kBusy);
  }
}

}  // namespace varnholt
