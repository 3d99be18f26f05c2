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

#include "platform/path.h"
#include "platform/regular_file.h"
#include "spectral/sample_conversion.h"
#include "spectral/sample_encoding.h"

namespace varnholt {
namespace {

// What stands at a path, following symbolic links as the writers do.
enum class Presence { kAbsent, kRegular, kOther };
struct Found {
  Presence presence = Presence::kAbsent;
  Status status;  // why it cannot be used, for kOther
};

Found Inspect(const std::string& path) {
  struct stat status {};
  const Status regular = StatRegularFile(path, status);
  if (regular.ok()) return {Presence::kRegular, regular};
  // A name longer than the system allows names no file (lib.sli.hdr beside
  // a lib.sli of 252 bytes or more).
  if (regular.reason == Reason::kNoDataFile || regular.system_error == ENAMETOOLONG) return {};
  return {Presence::kOther, regular};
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

// Whether the caller may replace the existing file `path`, by the file
// layer's rules (write permission, a single link, owner and mode kept): a
// replacement is begun and abandoned.
Status MayReplace(const std::string& path) {
  Status status;
  AtomicFile::Replace(path, nullptr, status);
  return status;
}

// An old header, renamed to a hidden name beside it while the new library
// takes its place.
struct MovedHeader {
  std::string path;
  std::string aside;
};

Status MoveAside(const std::string& path, MovedHeader& moved) {
  // A short hidden name, as the file layer's temporary files have.
  std::string name(SplitPath(path).directory);
  name += ".varnholt-old-XXXXXX";
  std::vector<char> writable(name.begin(), name.end());
  writable.push_back('\0');
  errno = 0;
  const int fd = ::mkostemp(writable.data(), O_CLOEXEC);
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
void WriteSamples(const LibraryContents& contents, AtomicFile& file) {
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
  const PathParts parts = SplitPath(data_path);
  return std::string(parts.directory) + ReplaceExtension(parts.name, "hdr");
}

LibraryWriteResult WriteLibrary(const std::string& data_path, const LibraryContents& contents,
                                const LibraryWriteOptions& options) {
  LibraryWriteResult checked = CheckLibraryContents(contents);
  if (!checked.ok()) return checked;
  const std::string header_path = LibraryHeaderPath(data_path);
  // A data file named like its header (lib.hdr, lib.HDR) would be taken
  // for it by every locator.
  if (SameNameIgnoringAsciiCase(header_path, data_path) || SplitPath(data_path).name.empty()) {
    return Failed(Status::Fail(Reason::kBadRequest), data_path, LibraryProblem::kPathIsHeader);
  }

  // The data file and every header a reader could take for its own: the
  // one written, and the one named after the whole data file name.
  // A data file without an extension has one header name only.
  const Found data = Inspect(data_path);
  std::vector<std::pair<std::string, Found>> files = {{data_path, data},
                                                      {header_path, Inspect(header_path)}};
  if (data_path + ".hdr" != header_path) {
    files.emplace_back(data_path + ".hdr", Inspect(data_path + ".hdr"));
  }
  std::vector<std::string> old_headers;
  for (const auto& [path, found] : files) {
    if (found.presence == Presence::kAbsent) continue;
    if (found.presence == Presence::kOther) return Failed(found.status, path);
    if (!options.force) {
      return Failed(Status::Fail(Reason::kAlreadyExists, EEXIST), path, LibraryProblem::kExists);
    }
    // A file the caller could not write is never replaced, nor moved away.
    if (Status status = MayReplace(path); !status) return Failed(status, path);
    if (path != data_path) old_headers.push_back(path);
  }
  const std::string header_text = ComposeLibraryHeader(contents);

  // The data goes to its temporary file first; nothing visible has changed
  // until the old headers are moved aside.
  Status status;
  const std::unique_ptr<AtomicFile> data_file = AtomicFile::Create(
      data_path, options.force ? ExistingFile::kReplace : ExistingFile::kRefuse, status);
  if (data_file == nullptr) return Failed(status, data_path);
  WriteSamples(contents, *data_file);

  std::vector<MovedHeader> moved;
  for (const std::string& path : old_headers) {
    MovedHeader header;
    if (Status status = MoveAside(path, header); !status) {
      PutBack(moved);
      return Failed(status, path);
    }
    moved.push_back(header);
  }
  if (!data_file->Commit(options.sync)) {
    PutBack(moved);
    return Failed(data_file->status(), data_path);
  }

  // The new data is in place, with no header beside it.
  const std::unique_ptr<AtomicFile> header_file =
      AtomicFile::Create(header_path, ExistingFile::kRefuse, status);
  if (header_file != nullptr) {
    header_file->Write(header_text);
    if (!header_file->Commit(options.sync)) status = header_file->status();
  }
  if (!status) {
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
