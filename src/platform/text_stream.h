#ifndef VARNHOLT_SRC_PLATFORM_TEXT_STREAM_H
#define VARNHOLT_SRC_PLATFORM_TEXT_STREAM_H

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>

namespace varnholt {

// A text file served as a stdio stream that reads it in large chunks and
// answers position queries itself. CPLReadLine asks for the stream position
// once per line (and seeks back after a lone carriage return); on a stream
// opened with fopen each of those is a system call, here none is. Unlike a
// copy of the whole file in memory, the stream needs the same small buffer
// for a header of any size.
class TextStream {
 public:
  // Null when the file cannot be opened for reading or is a directory.
  static std::unique_ptr<TextStream> Open(const std::string& path);

  ~TextStream();
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  FILE* stream() const { return stream_; }
  // True once a read from the file has failed; the stream then reads as
  // ended, so a caller checks this after its last line.
  bool failed() const { return failed_; }

 private:
  TextStream() = default;
  static ssize_t Read(void* cookie, char* buffer, size_t size);
  static int Seek(void* cookie, off64_t* offset, int whence);

  int fd_ = -1;
  off64_t position_ = 0;
  off64_t size_ = 0;
  bool failed_ = false;
  std::unique_ptr<char[]> buffer_;
  FILE* stream_ = nullptr;
};

}  // namespace varnholt

#endif  // VARNHOLT_SRC_PLATFORM_TEXT_STREAM_H
