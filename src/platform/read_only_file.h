#ifndef VARNHOLT_SRC_PLATFORM_READ_ONLY_FILE_H
#define VARNHOLT_SRC_PLATFORM_READ_ONLY_FILE_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "platform/status.h"
#include "platform/vsi_file.h"

namespace varnholt {

// A file opened by path for reading only, for raw binary reads at absolute
// positions. The descriptor is closed by Close or, on every other way out,
// by the destructor. A path of one of GDAL's virtual file systems
// (IsVirtualPath) is read through GDAL's VSI layer, one VSIFReadL per Read,
// so that a remote file sends one range request per read, not the file.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Opens `path`, closing any file held before. Only a regular file is
  // opened: a directory, FIFO, socket or device is refused at once, without
  // waiting on it.
  Status Open(const char* path);
  bool IsOpen() const { return fd_ >= 0 || virtual_file_.IsOpen(); }

  // The file's size in bytes when it was opened; nothing when it is not open.
  std::optional<std::int64_t> Size() const;

  // Sets the position to `offset` bytes from the beginning of the file. A
  // position past the end is allowed (reads there deliver nothing); a
  // negative one, or one the system cannot represent, is refused.
  bool Seek(std::int64_t offset);

  // Reads up to `count` bytes at the current position into `buffer` and
  // advances the position. Returns the number of bytes delivered: fewer than
  // `count` at the end of the file or after a read error.
  std::size_t Read(void* buffer, std::size_t count);
  // Why the last Read delivered fewer bytes than it was asked for: kShortData
  // where the file ended, otherwise what stopped it (a system error with its
  // errno; for a virtual file, VsiReadOnlyFile::failure: a network failure
  // or a server without byte ranges). Ok after a whole read.
  const Status& ShortReadStatus() const { return short_read_; }

  // Reads exactly `count` bytes from `offset` into `buffer`, leaving the
  // position of Seek and Read alone. Safe to call from several threads at
  // once on one open file: a local file is read with pread, a virtual one
  // under a lock of its own (GDAL's handles keep one position). kShortData
  // when the file ends before `count` bytes, else what stopped the read.
  Status ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const;

  void Close();

 private:
  int fd_ = -1;
  std::int64_t size_ = 0;  // of the local file
  // Instead of fd_ for a virtual path. Mutable for ReadAt, which moves its
  // position under `virtual_lock_`.
  mutable VsiReadOnlyFile virtual_file_;
  mutable std::mutex virtual_lock_;
  Status short_read_;
};

// The whole content of the file at `path` (regular files only, local or
// virtual), for small text files: kBadRequest when it is larger than
// `limit` bytes, the short read's reason when it could not be read whole.
Status ReadWholeFile(const std::string& path, std::string& text,
                     std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

}  // namespace varnholt

#endif  // VARNHOLT_SRC_PLATFORM_READ_ONLY_FILE_H
