#ifndef VARNHOLT_SRC_PLATFORM_STREAM_OUTPUT_H
#define VARNHOLT_SRC_PLATFORM_STREAM_OUTPUT_H

#include <memory>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace varnholt {

// Output to what is not a regular file: standard output ("-"), a pipe, a
// terminal, a device such as /dev/null (or /dev/stdout naming one of
// these). Such a path can have no temporary beside it to rename, so the
// bytes are written as they come; a regular file, or a path that names
// nothing yet, is written by AtomicFile instead.
class StreamOutput {
 public:
  // Whether `path` is "-" or names (through links) an existing file that is
  // neither a regular file nor a directory.
  static bool Names(const std::string& path);

  // Opens `path` for writing when Names(path) holds; null with an Ok status
  // when it does not (the caller writes a file). A FIFO without a reader is
  // refused at once (kNoReader) instead of waiting for one; nothing is
  // created or truncated.
  static std::unique_ptr<StreamOutput> Open(const std::string& path, Status& status);

  ~StreamOutput();
  StreamOutput(const StreamOutput&) = delete;
  StreamOutput& operator=(const StreamOutput&) = delete;

  // Writes all of `bytes`; a failure here or before makes Close fail.
  void Write(std::string_view bytes);
  // Closes what Open opened (standard output stays open); false with the
  // reason in status() when a write failed (EPIPE: kNoReader).
  bool Close();
  const Status& status() const { return status_; }

 private:
  StreamOutput(int fd, bool owned) : fd_(fd), owned_(owned) {}
  int fd_ = -1;
  bool owned_ = false;
  Status status_;
};

}  // namespace varnholt

#endif  // VARNHOLT_SRC_PLATFORM_STREAM_OUTPUT_H
