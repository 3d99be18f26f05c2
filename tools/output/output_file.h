#ifndef VARNHOLT_TOOLS_OUTPUT_FILE_H
#define VARNHOLT_TOOLS_OUTPUT_FILE_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/stream_output.h"

namespace varnholt::tool {

// A file the command writes (a table, a plot): written whole to a temporary
// file beside it and renamed into place, so that a failure leaves what was
// there before. "-" is standard output, and a path that names no regular
// file (a pipe, a terminal, /dev/stdout, /dev/null) is written as the bytes
// come. The files named in `protected_paths` (the library's own data and
// header) are never written over, whatever path leads to them.
class OutputFile {
 public:
  OutputFile(const std::string& path, const std::vector<std::string>& protected_paths);
  void Write(std::string_view bytes);
  // Throws Failure with the system's reason when the file cannot be written.
  void Commit();
  // Whether the output is a file (not a stream): only then may the command
  // print what it wrote on standard output.
  bool IsFile() const { return stream_ == nullptr; }

 private:
  std::string path_;
  std::unique_ptr<AtomicFile> file_;
  std::unique_ptr<StreamOutput> stream_;
};

// An OutputFile written in one go; false when it went to a stream.
bool WriteOutputFile(const std::string& path, std::string_view bytes,
                     const std::vector<std::string>& protected_paths);

// Refuses "-" and other streams for an output of several files (a library,
// an image and its header): throws UsageError naming `what`.
void RequireFileOutput(const std::string& path, const std::string& what);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_OUTPUT_FILE_H
