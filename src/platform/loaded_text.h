#ifndef VARNHOLT_SRC_PLATFORM_LOADED_TEXT_H
#define VARNHOLT_SRC_PLATFORM_LOADED_TEXT_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace varnholt {

// A text file read into memory with one read and served as a stdio stream
// over that memory. CPLReadLine on a stream opened from disk asks the kernel
// for the file position once per line; on this stream a header costs one
// open, one read and one close, whatever its number of lines.
class LoadedText {
 public:
  // Null when the file cannot be opened or read (a directory, no access).
  static std::unique_ptr<LoadedText> Open(const std::string& path);

  ~LoadedText();
  LoadedText(const LoadedText&) = delete;
  LoadedText& operator=(const LoadedText&) = delete;

  FILE* stream() const { return stream_; }
  const std::vector<char>& bytes() const { return bytes_; }

 private:
  LoadedText() = default;

  std::vector<char> bytes_;
  FILE* stream_ = nullptr;
};

}  // namespace varnholt

#endif  // VARNHOLT_SRC_PLATFORM_LOADED_TEXT_H
