#include "output/output_file.h"

#include <sys/stat.h>

#include "commands/tool_error.h"

namespace varnholt::tool {

OutputFile::OutputFile(const std::string& path, const std::vector<std::string>& protected_paths)
    : path_(path) {
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0) {
    for (const std::string& kept : protected_paths) {
      struct stat other {};
      if (::stat(kept.c_str(), &other) == 0 && other.st_dev == target.st_dev &&
          other.st_ino == target.st_ino) {
        throw Failure("will not write " + path + ": it is " + kept +
                      ", a file of the library itself");
      }
    }
  }
  Status status;
  file_ = AtomicFile::Create(path, ExistingFile::kReplace, status);
  if (file_ == nullptr) throw Failure("cannot write " + path + ": " + StatusText(status));
}

void OutputFile::Commit() {
  if (!file_->Commit(FileSync::kSync))
    throw Failure("cannot write " + path_ + ": " + StatusText(file_->status()));
}

void WriteOutputFile(const std::string& path, std::string_view bytes,
                     const std::vector<std::string>& protected_paths) {
  OutputFile file(path, protected_paths);
  file.Write(bytes);
  file.Commit();
}

}  // namespace varnholt::tool
