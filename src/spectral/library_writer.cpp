#include "spectral/library_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spectral/sample_conversion.h"
#include "spectral/sample_encoding.h"

namespace varnholt {
namespace {

std::size_t NameStart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// What stands at a path, following symbolic links as the writers do.
enum class Presence { kAbsent, kRegular, kOther };
struct Found {
  Presence presence = Presence::kAbsent;
  Status status;  // why it cannot be used, for kOther and for unreadable paths
};

Found Inspect(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return {};
    return {Presence::kOther, Status::FromErrno(errno)};
  }
  if (S_ISREG(status.st_mode)) return {Presence::kRegular, Status::Ok()};
  return {Presence::kOther,
          Status::Fail(S_ISDIR(status.st_mode) ? Reason::kIsDirectory : Reason::kNotRegularFile)};
}

LibraryWriteResult Failed(Status status, std::string path,
                          LibraryProblem problem = LibraryProblem::kNone) {
  LibraryWriteResult result;
  result.status = status;
  result.problem = problem;
  result.path = std::move(path);
  return result;
}

Status LastError() {
  return Status::FromErrno(errno != 0 ? errno : EIO);
}

// A file of the new library on its way into place. An existing file is
// replaced through AtomicFile; a new one is first reserved under its name,
// empty, so that no one else can take the name meanwhile, and the reserved
// file is removed again if the write does not complete.
class StagedFile {
 public:
  explicit StagedFile(std::string path) : path_(std::move(path)) {}
  ~StagedFile() { Abandon(); }

  Status Begin(bool exists) {
    errno = 0;
    if (!exists) {
      const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) return LastError();
      ::close(fd);
      reserved_ = true;
    }
    Status status;
    file_ = AtomicFile::Replace(path_, nullptr, status);
    return status;
  }
  void Write(std::string_view bytes) { file_->Write(bytes); }
  Status Commit(FileSync sync) {
    if (!file_->Commit(sync)) return file_->status();
    reserved_ = false;
    return Status::Ok();
  }
  // Removes the reserved name, if this file had reserved it and never got
  // its content.
  void Abandon() {
    file_.reset();
    if (reserved_) ::unlink(path_.c_str());
    reserved_ = false;
  }

 private:
  std::string path_;
  std::unique_ptr<AtomicFile> file_;
  bool reserved_ = false;
};

// An old header, renamed to a hidden name beside it while the new library
// takes its place.
struct MovedHeader {
  std::string path;
  std::string aside;
};

Status MoveAside(const std::string& path, MovedHeader& moved) {
  const std::size_t start = NameStart(path);
  std::string name = path.substr(0, start) + "." + path.substr(start) + ".old-XXXXXX";
  std::vector<char> writable(name.begin(), name.end());
  writable.push_back('\0');
  errno = 0;
  const int fd = ::mkstemp(writable.data());
  if (fd < 0) return LastError();
  ::close(fd);
  moved.path = path;
  moved.aside = writable.data();
  if (::rename(path.c_str(), moved.aside.c_str()) != 0) {
    const Status status = LastError();
    ::unlink(moved.aside.c_str());
    return status;
  }
  return Status::Ok();
}

void PutBack(const std::vector<MovedHeader>& moved) {
  for (const MovedHeader& header : moved) ::rename(header.aside.c_str(), header.path.c_str());
}

void RemoveAside(const std::vector<MovedHeader>& moved) {
  for (const MovedHeader& header : moved) ::unlink(header.aside.c_str());
}

// Writes the samples of `contents` as stored samples, a spectrum at a time.
void WriteSamples(const LibraryContents& contents, StagedFile& file) {
  if (!contents.raw.empty()) {
    file.Write(
        std::string_view(reinterpret_cast<const char*>(contents.raw.data()), contents.raw.size()));
    return;
  }
  const auto samples = static_cast<std::size_t>(contents.samples);
  const auto width = static_cast<std::size_t>(SampleWidth(contents.data_type));
  std::vector<unsigned char> encoded(samples * width);
  for (std::size_t first = 0; first < contents.values.size(); first += samples) {
    EncodeSamples(contents.values.data() + first, samples, contents.data_type, contents.byte_order,
                  encoded.data());
    file.Write(std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()));
  }
}

}  // namespace

std::string LibraryHeaderPath(const std::string& data_path) {
  const std::size_t start = NameStart(data_path);
  const std::size_t dot = data_path.rfind('.');
  const std::size_t end = dot == std::string::npos || dot < start ? data_path.size() : dot;
  return data_path.substr(0, end) + ".hdr";
}

LibraryWriteResult WriteLibrary(const std::string& data_path, const LibraryContents& contents,
                                const LibraryWriteOptions& options) {
  LibraryWriteResult checked = CheckLibraryContents(contents);
  if (!checked.ok()) return checked;
  const std::string header_path = LibraryHeaderPath(data_path);
  if (header_path == data_path || NameStart(data_path) == data_path.size()) {
    return Failed(Status::Fail(Reason::kBadRequest), data_path, LibraryProblem::kPathIsHeader);
  }

  // The data file and every header a reader could take for its own: the
  // one written, and the one named after the whole data file name.
  const Found data = Inspect(data_path);
  const std::string headers[] = {header_path, data_path + ".hdr"};
  std::vector<std::string> old_headers;
  for (const auto& [path, found] :
       {std::pair{data_path, data}, std::pair{headers[0], Inspect(headers[0])},
        std::pair{headers[1], Inspect(headers[1])}}) {
    if (found.presence == Presence::kAbsent) continue;
    if (found.presence == Presence::kOther) return Failed(found.status, path);
    if (!options.force) return Failed(Status::FromErrno(EEXIST), path, LibraryProblem::kExists);
    // A file the caller could not write is never replaced.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
      return Failed(LastError(), path);
    }
    if (path != data_path) old_headers.push_back(path);
  }
  const std::string header_text = ComposeLibraryHeader(contents);

  // The data goes to its temporary file first; nothing visible has changed
  // until the old headers are moved aside.
  StagedFile data_file(data_path);
  if (Status status = data_file.Begin(data.presence == Presence::kRegular); !status) {
    return Failed(status, data_path);
  }
  WriteSamples(contents, data_file);

  std::vector<MovedHeader> moved;
  for (const std::string& path : old_headers) {
    MovedHeader header;
    if (Status status = MoveAside(path, header); !status) {
      PutBack(moved);
      return Failed(status, path);
    }
    moved.push_back(header);
  }
  if (Status status = data_file.Commit(options.sync); !status) {
    PutBack(moved);
    return Failed(status, data_path);
  }

  // The new data is in place, with no header beside it.
  StagedFile header_file(header_path);
  Status status = header_file.Begin(false);
  if (status) {
    header_file.Write(header_text);
    status = header_file.Commit(options.sync);
  }
  if (!status) {
    header_file.Abandon();
    LibraryWriteResult result = Failed(status, header_path);
    if (data.presence == Presence::kRegular) {
      // The old data is gone, and no header is better than the old one.
      RemoveAside(moved);
      result.left_without_header = true;
    } else {
      // There was no data file: with it removed again, the old headers
      // describe what they described before.
      ::unlink(data_path.c_str());
      PutBack(moved);
    }
    return result;
  }
  RemoveAside(moved);
  LibraryWriteResult result;
  for (const std::string& path : old_headers) {
    if (path != header_path) result.removed_headers.push_back(path);
  }
  return result;
}

}  // namespace varnholt
