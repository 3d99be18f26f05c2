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

#include "platform/ascii_case.h"
#include "platform/path.h"
#include "platform/publish_together.h"
#include "platform/regular_file.h"
#include "platform/replacement_journal.h"
#include "platform/resolve_path.h"
#include "spectral/sample_conversion.h"
#include "spectral/sample_encoding.h"

namespace varnholt {
namespace {

LibraryWriteResult Failed(Status status, std::string path,
                          LibraryProblem problem = LibraryProblem::kNone) {
  LibraryWriteResult result;
  result.status = status;
  result.problem = problem;
  result.path = std::move(path);
  return result;
}

// One file of the library: the name a reader looks for and the file it
// leads to.
struct LibraryFile {
  std::string path;  // as given
  ResolvedPath resolved;
};

// Resolves `file.path` and checks that an existing target is a regular file.
Status Inspect(LibraryFile& file) {
  if (Status status = ResolvePathForWriting(file.path, file.resolved); !status) {
    // A name longer than the system allows names no file (lib.sli.hdr
    // beside a lib.sli of 252 bytes or more).
    if (status.system_error != ENAMETOOLONG) return status;
    file.resolved = {file.path, false};
  }
  if (!file.resolved.exists) return Status::Ok();
  struct stat status {};
  return StatRegularFile(file.resolved.path, status);
}

std::string DirectoryOf(const std::string& path) {
  return std::string(SplitPath(path).directory);
}
std::string NameOf(const std::string& path) {
  return std::string(SplitPath(path).name);
}

// Whether the caller may replace the existing file `path`, by the file
// layer's rules (write permission, a single link, owner and mode kept): a
// replacement is begun, with the journal's temporary name, and abandoned.
Status MayReplace(const std::string& path, const std::string& temporary) {
  Status status;
  AtomicFile::Replace(path, nullptr, status, temporary);
  return status;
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

Status ResolveInterruptedLibrary(const std::string& data_path, Resolution& resolution) {
  resolution = Resolution::kNone;
  ResolvedPath data;
  if (Status status = ResolvePathForWriting(data_path, data); !status) return status;
  return ResolveJournal(DirectoryOf(data.path), NameOf(data.path), resolution);
}

LibraryWriteResult WriteLibrary(const std::string& data_path, const LibraryContents& contents,
                                const LibraryWriteOptions& options) {
  LibraryWriteResult checked = CheckLibraryContents(contents);
  if (!checked.ok()) return checked;
  const std::string header_path = LibraryHeaderPath(data_path);
  // A data file named like its header (lib.hdr, lib.HDR) would be taken
  // for it by every locator.
  if (SameIgnoringAsciiCase(header_path, data_path) || SplitPath(data_path).name.empty()) {
    return Failed(Status::Fail(Reason::kBadRequest), data_path, LibraryProblem::kPathIsHeader);
  }

  // The data file and every header a reader could take for its own: the
  // one written, and the one named after the whole data file name (a data
  // file without an extension has one header name only). Links are
  // followed alike for all of them.
  std::vector<LibraryFile> files = {{data_path, {}}, {header_path, {}}};
  if (data_path + ".hdr" != header_path) files.push_back({data_path + ".hdr", {}});
  // The metadata table, written when the contents have one and removed
  // with the old library otherwise.
  LibraryFile table{MetadataTablePath(data_path), {}};
  const auto inspect_all = [&files, &table]() -> LibraryWriteResult {
    for (LibraryFile& file : files) {
      if (Status status = Inspect(file); !status) return Failed(status, file.path);
    }
    if (Status status = Inspect(table); !status) return Failed(status, table.path);
    return {};
  };
  if (LibraryWriteResult failed = inspect_all(); !failed.ok()) return failed;
  // The journal and the temporary files live beside the targets, and the
  // renames stay within one directory.
  const std::string directory = DirectoryOf(files[0].resolved.path);
  const std::string key = NameOf(files[0].resolved.path);
  // NAME.sli.hdr matters only where it exists: it is removed, never made.
  if (files.size() == 3 && !files[2].resolved.exists) files.pop_back();
  for (const LibraryFile& file : files) {
    if (DirectoryOf(file.resolved.path) != directory)
      return Failed(Status::Fail(Reason::kSplitLibrary), file.path);
  }
  if (table.resolved.exists || contents.metadata) {
    if (DirectoryOf(table.resolved.path) != directory)
      return Failed(Status::Fail(Reason::kSplitLibrary), table.path);
    for (const LibraryFile& file : files) {
      if (file.resolved.path == table.resolved.path)
        return Failed(Status::Fail(Reason::kBadRequest), table.path, LibraryProblem::kPathIsHeader);
    }
  }
  for (std::size_t i = 1; i < files.size(); ++i) {
    if (files[i].resolved.path == files[0].resolved.path)
      return Failed(Status::Fail(Reason::kBadRequest), files[i].path,
                    LibraryProblem::kPathIsHeader);
  }
  // NAME.sli.hdr leading to the header written is that header.
  if (files.size() == 3 && files[2].resolved.path == files[1].resolved.path) files.pop_back();

  // A replacement left interrupted is resolved first; it may change which
  // files exist.
  LibraryWriteResult result;
  if (Status status = ResolveJournal(directory, key, result.resolved); !status)
    return Failed(status, data_path);
  if (result.resolved != Resolution::kNone) {
    if (LibraryWriteResult failed = inspect_all(); !failed.ok()) return failed;
  }
  std::vector<const LibraryFile*> all;
  for (const LibraryFile& file : files) all.push_back(&file);
  all.push_back(&table);
  for (const LibraryFile* file_ptr : all) {
    const LibraryFile& file = *file_ptr;
    if (file.resolved.exists && !options.force) {
      LibraryWriteResult refused =
          Failed(Status::Fail(Reason::kAlreadyExists, EEXIST), file.path, LibraryProblem::kExists);
      refused.resolved = result.resolved;
      return refused;
    }
  }
  const std::string header_text = ComposeLibraryHeader(contents);

  ReplacementJournal journal;
  Resolution again = Resolution::kNone;
  if (Status status = journal.Begin(directory, key, again); !status)
    return Failed(status, data_path);
  // An old header of another name goes with the old library; one the
  // caller could not replace is not removed either.
  std::vector<std::string> removals;
  if (files.size() == 3 && files[2].resolved.exists) {
    if (Status status = MayReplace(files[2].resolved.path, journal.TemporaryPath(2)); !status)
      return Failed(status, files[2].path);
    removals.push_back(NameOf(files[2].resolved.path));
  }
  const bool remove_table = table.resolved.exists && !contents.metadata;
  if (remove_table) {
    if (Status status = MayReplace(table.resolved.path, journal.TemporaryPath(3)); !status)
      return Failed(status, table.path);
    removals.push_back(NameOf(table.resolved.path));
  }

  // Every new file complete on disk before anything visible changes.
  Status status;
  const auto existing = [](const LibraryFile& file) {
    return file.resolved.exists ? ExistingFile::kReplace : ExistingFile::kRefuse;
  };
  const std::unique_ptr<AtomicFile> data_file = AtomicFile::Create(
      files[0].resolved.path, existing(files[0]), status, journal.TemporaryPath(0));
  if (data_file == nullptr) return Failed(status, data_path);
  WriteSamples(contents, *data_file);
  if (!data_file->Prepare(options.sync)) return Failed(data_file->status(), data_path);
  const std::unique_ptr<AtomicFile> header_file = AtomicFile::Create(
      files[1].resolved.path, existing(files[1]), status, journal.TemporaryPath(1));
  if (header_file == nullptr) return Failed(status, header_path);
  header_file->Write(header_text);
  if (!header_file->Prepare(options.sync)) return Failed(header_file->status(), header_path);

  std::unique_ptr<AtomicFile> table_file;
  std::vector<std::string> paths = {data_path, header_path};
  std::vector<AtomicFile*> prepared = {data_file.get(), header_file.get()};
  if (contents.metadata) {
    table_file =
        AtomicFile::Create(table.resolved.path, existing(table), status, journal.TemporaryPath(3));
    if (table_file == nullptr) return Failed(status, table.path);
    table_file->Write(ComposeMetadataTable(contents.names, *contents.metadata));
    if (!table_file->Prepare(options.sync)) return Failed(table_file->status(), table.path);
    paths.push_back(table.path);
    prepared.push_back(table_file.get());
  }
  const TogetherResult published =
      PublishTogether(journal, prepared, removals, options.sync == FileSync::kSync);
  if (!published.status) {
    LibraryWriteResult failed = Failed(published.status, paths[published.failed]);
    failed.resolved = result.resolved;
    failed.interrupted = published.interrupted;
    return failed;
  }
  for (const std::string& name : removals) {
    struct stat gone {};
    if (::lstat((directory + name).c_str(), &gone) != 0 && errno == ENOENT) {
      if (remove_table && name == NameOf(table.resolved.path)) {
        result.removed_metadata = true;
      } else {
        result.removed_headers.push_back(files[2].path);
      }
    }
  }
  return result;
}

}  // namespace varnholt
