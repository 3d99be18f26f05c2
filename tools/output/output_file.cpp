/*
 * Opens one destination, a stream or an atomic file, and passes writes and the commit to whichever
 * is open. The constructor tries the stream first and creates the file only when Open gives
 * neither a stream nor an error, so just one of the two pointers is set afterwards. Commit has to
 * follow the last Write: that is where a bad status becomes a Failure.
 */
#include "output/output_file.h"

#include <sys/stat.h>

#include "commands/tool_error.h"

namespace varnholt::tool {
namespace {

std::string Shown(const std::string& path) {
  return path == "-" ? "standard output" : path;
}

}  // namespace

OutputFile::OutputFile(const std::string& path, const std::vector<std::string>& protected_paths)
    : path_(path) {
  struct stat target {};
  // Device and inode are compared, not path text, so links and other spellings of a protected file
  // are caught as well. A path that does not exist yet fails stat and skips the check.
  if (path != "-" && ::stat(path.c_str(), &target) == 0) {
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
  stream_ = StreamOutput::Open(path, status);
  if (!status) throw Failure("cannot write " + Shown(path) + ": " + StatusText(status));
  if (stream_ != nullptr) return;
  file_ = AtomicFile::Create(path, ExistingFile::kReplace, status);
  if (file_ == nullptr) throw Failure("cannot write " + path + ": " + StatusText(status));
}

void OutputFile::Write(std::string_view bytes) {
  if (stream_ != nullptr) {
    stream_->Write(bytes);
  } else {
    file_->Write(bytes);
  }
}

void OutputFile::Commit() {
  if (stream_ != nullptr) {
    if (!stream_->Close())
      throw Failure("cannot write " + Shown(path_) + ": " + StatusText(stream_->status()));
    return;
  }
  if (!file_->Commit(FileSync::kSync))
    throw Failure("cannot write " + path_ + ": " + StatusText(file_->status()));
}

bool WriteOutputFile(const std::string& path, std::string_view bytes,
                     const std::vector<std::string>& protected_paths) {
  OutputFile file(path, protected_paths);
  file.Write(bytes);
  file.Commit();
  return file.IsFile();
}

void RequireFileOutput(const std::string& path, const std::string& what) {
  if (StreamOutput::Names(path)) {
    throw UsageError(Shown(path) + " is not a file: " + what +
                     " writes a data file and its header beside it; give a file name");
  }
}

}  // namespace varnholt::tool
