#ifndef VARNHOLT_SRC_PLATFORM_TEXT_STREAM_H
#define VARNHOLT_SRC_PLATFORM_TEXT_STREAM_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/regular_file.h"
#include "platform/status.h"
#include "platform/vsi_file.h"

namespace varnholt {

// A text file served as a stdio stream that reads it in large chunks and
// answers position queries itself. CPLReadLine asks for the stream position
// once per line (and seeks back after a lone carriage return); on a stream
// opened with fopen each of those is a system call, here none is. Unlike a
// copy of the whole file in memory, the stream needs the same small buffer
// for a header of any size.
//
// A path of one of GDAL's virtual file systems (IsVirtualPath) is read
// through GDAL's VSI layer instead, so a header in a zip archive or on a
// server reads like a local one.
class TextStream {
 public:
  // Null, with the reason in `status`, unless `path` names a regular file
  // that can be opened for reading; a FIFO or device is refused without
  // waiting on it.
  static std::unique_ptr<TextStream> Open(const std::string& path, Status& status);
  static std::unique_ptr<TextStream> Open(const std::string& path) {
    Status ignored;
    return Open(path, ignored);
  }

  ~TextStream();
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  FILE* stream() const { return stream_; }
  // True once a read from the file has failed; the stream then reads as
  // ended, so a caller checks this after its last line.
  bool failed() const { return failed_; }
  // The file as it was opened, for a writer that must later tell whether the
  // path still names the file it read. Local files only: a virtual file's
  // state is CurrentVirtualState's.
  FileIdentity identity() const { return FileIdentity::Of(status_); }

  // Why the line reader stopped, asked once it has returned null: Ok when
  // the whole file was text and was read to its end. CPLReadLine also
  // returns null for a line that begins with a NUL byte or is longer than it
  // accepts, and ends a line silently at a NUL inside it, so a file holding a
  // NUL byte anywhere, or one left unread before its end, is kNotText; a
  // failed read is kSystem with its errno, or for a virtual file the reason
  // VsiReadOnlyFile gives (a network failure, say).
  Status EndStatus() const;

 private:
  TextStream() = default;
  static ssize_t Read(void* cookie, char* buffer, size_t size);
  // The next bytes from the file or the virtual file at position_; -1, with
  // read_failure_ set, on a failure.
  ssize_t ReadChunk(char* buffer, size_t size);
  static int Seek(void* cookie, off64_t* offset, int whence);

  int fd_ = -1;
  std::unique_ptr<VsiReadOnlyFile> virtual_file_;  // instead of fd_ for a virtual path
  off64_t position_ = 0;
  off64_t size_ = 0;
  struct stat status_ {};
  bool failed_ = false;
  Status read_failure_;
  bool saw_nul_ = false;      // some chunk read held a NUL byte
  bool reached_end_ = false;  // a read found the end of the file
  std::unique_ptr<char[]> buffer_;
  FILE* stream_ = nullptr;
};

}  // namespace varnholt

#endif  // VARNHOLT_SRC_PLATFORM_TEXT_STREAM_H
