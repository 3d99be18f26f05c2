#ifndef VARNHOLT_TOOLS_OUTPUT_FILE_H
#define VARNHOLT_TOOLS_OUTPUT_FILE_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"

namespace varnholt::tool {

// A file the command writes (a table, a plot): written whole to a temporary
// file beside it and renamed into place, so that a failure leaves what was
// there before. The files named in `protected_paths` (the library's own
// data and header) are never written over, whatever path leads to them.
class OutputFile {
 public:
  OutputFile(const std::string& path, const std::vector<std::string>& protected_paths);
  void Write(std::string_view bytes) { file_->Write(bytes); }
  // Throws Failure with the system's reason when the file cannot be written.
  void Commit();

 private:
  std::string path_;
  std::unique_ptr<AtomicFile> file_;
};

// An OutputFile written in one go.
void WriteOutputFile(const std::string& path, std::string_view bytes,
                     const std::vector<std::string>& protected_paths);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_OUTPUT_FILE_H
