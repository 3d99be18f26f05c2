#ifndef VARNHOLT_SRC_PLATFORM_VSI_TEXT_STREAM_H
#define VARNHOLT_SRC_PLATFORM_VSI_TEXT_STREAM_H

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/status.h"
#include "platform/vsi_file.h"

namespace varnholt {

// A text file of one of GDAL's virtual file systems served as a stdio
// stream, so that the header's line reader (CPLReadLine, which takes a FILE*)
// reads a header in a zip archive or on a server as it reads a local one.
// The stream reads in large chunks through GDAL's VSI layer and answers
// position queries itself.
class VsiTextStream {
 public:
  // Null when the path is not a regular file GDAL can open; `status` (when
  // given) receives why.
  static std::unique_ptr<VsiTextStream> Open(const std::string& path, Status* status = nullptr);

  ~VsiTextStream();
  VsiTextStream(const VsiTextStream&) = delete;
  VsiTextStream& operator=(const VsiTextStream&) = delete;

  FILE* stream() const { return stream_; }
  // True once a read from the file has failed; the stream then reads as
  // ended, so a caller checks this after its last line.
  bool failed() const { return failed_; }

 private:
  VsiTextStream() = default;
  static ssize_t Read(void* cookie, char* buffer, size_t size);
  static int Seek(void* cookie, off64_t* offset, int whence);

  VsiReadOnlyFile file_;
  off64_t position_ = 0;
  bool failed_ = false;
  std::unique_ptr<char[]> buffer_;
  FILE* stream_ = nullptr;
};

}  // namespace varnholt

#endif  // VARNHOLT_SRC_PLATFORM_VSI_TEXT_STREAM_H
