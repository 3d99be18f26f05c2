#include "header/writer.h"

#include <cpl_conv.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "header/header_text.h"
#include "header/line_composer.h"
#include "header/locator.h"
#include "header/reader.h"
#include "platform/file_lock.h"
#include "platform/quiet_gdal.h"
#include "platform/text_stream.h"
#include "platform/vsi_file.h"
#include "platform/vsi_replace.h"

namespace varnholt {

// Merges the record into the header beside info.image_file. Managed entries
// are replaced in place by lines composed from the record, the optional keys
// the header lacked follow them, and every other entry comes last, exactly as
// read. Lines outside a brace value that hold no "=" are not kept.
Status SaveHeader(CImageHeaderInfo& header, FileSync sync) {
  SaveOptions options;
  options.sync = sync;
  return SaveHeader(header, options);
}

Status SaveHeader(CImageHeaderInfo& header, const SaveOptions& options) {
  ST_ImageHeaderInfo& info = header.info;
  QuietGdalErrors quiet;
  const LocatedHeader located = LocateHeader(info.image_file.c_str());
  if (!located.status.ok()) return located.status;
  const std::string& header_path = located.path;
  // A header on a virtual file system is replaced through GDAL where the
  // file system can take a whole new file; archives and plain HTTP cannot.
  const bool is_virtual = IsVirtualPath(header_path);
  if (is_virtual && ReplacementOf(header_path) == VirtualReplacement::kNone) {
    return Status::Fail(Reason::kUnsupportedPath);
  }
  // Held until the new header is in place. Virtual files have no locks.
  FileLock lock;
  bool values_kept = false;  // an edit left every managed value as read
  if (options.edit) {
    if (!is_virtual) {
      if (const Status status = FileLock::Acquire(header_path, kLockWaitMs, lock); !status)
        return status;
    }
    // Values the header does not name are those of a new record, as a
    // read by the exported class gives them, not those of an older read.
    const std::string data_file = info.image_file;
    info = CImageHeaderInfo().info;
    info.image_file = data_file;
    if (const Status status = ReadHeader(header_path.c_str(), info); !status) return status;
    info.image_file = data_file;
    const ST_ImageHeaderInfo fresh = info;
    options.edit(info);
    const auto same = [&](const ManagedKey& row) { return SameValue(row, fresh, info); };
    values_kept = std::all_of(ManagedKeys().begin(), ManagedKeys().end(), same);
  }

  // Every rewritten header declares a scale factor of 1.
  const double declared_scale_factor = info.reflectance_scale_factor;
  info.reflectance_scale_factor = 1.0;

  std::vector<std::string> lines;  // first line, managed and supplementary lines
  std::vector<std::string> keys;   // key-list names of the managed lines composed
  std::string tail;                // the other entries, each line ending in "\n"
  FileIdentity read_identity;      // the version read, which alone may be replaced
  VirtualFileState read_state;     // the same for a virtual file, taken before the read
  {
    if (is_virtual) {
      if (const Status status = CurrentVirtualState(header_path, read_state); !status) {
        return status;
      }
    }
    Status status;
    const std::unique_ptr<TextStream> text = TextStream::Open(header_path, status);
    if (text == nullptr) return status;
    read_identity = text->identity();
    HeaderEntryReader entries(text->stream());
    if (options.keep_comments) entries.CollectComments(&tail);
    std::string first_line;
    if (!entries.ReadFirstLine(first_line)) {
      const Status end = text->EndStatus();
      return end ? Status::Fail(Reason::kNotEnvi) : end;
    }
    if (!IsEnviHeaderFirstLine(first_line)) {
      // A first line cut short by a failed read says nothing about the file.
      return text->failed() ? text->EndStatus() : Status::Fail(Reason::kNotEnvi);
    }
    lines.push_back(first_line + '\n');

    // Managed entries are replaced from the record, so only the opening
    // line of theirs is needed; the others are carried over line by line.
    HeaderEntry entry;
    while (entries.Next(entry, HeaderEntryReader::Keep::kUnmanagedLines)) {
      const ManagedKey* row = entry.managed_key;
      if (row == nullptr) {
        for (std::size_t i = 0; i < entry.LineCount(); ++i) {
          tail += entry.Line(i);
          tail += '\n';
        }
        continue;
      }
      // A key met again after its lines were composed is dropped: composing
      // a list twice would double it at the next read, and again each save.
      if (!KeyListLacks(row->test_text, keys)) continue;
      if (ComposeManagedLines(*row, info, entry.OpeningLine(), lines)) {
        keys.emplace_back(row->test_text);
      }
    }
    // Only a header read to its end is rewritten: where the line reader
    // stopped early (a NUL byte, an overlong line) or the disk failed, the
    // entries after that point would be lost.
    if (const Status end = text->EndStatus(); !end) return end;
  }

  bool key_added = false;  // a key of add_if_missing the header lacked
  for (const ManagedKey& row : ManagedKeys()) {
    const bool wanted = std::find(options.add_if_missing.begin(), options.add_if_missing.end(),
                                  &row) != options.add_if_missing.end();
    if (wanted && !row.optional && KeyListLacks(row.test_text, keys) &&
        ComposeManagedLines(row, info, std::nullopt, lines)) {
      keys.emplace_back(row.test_text);
      key_added = true;
    }
  }
  // Every guard of an edit judges the header as it is now, under the lock,
  // never an older read: another writer may have changed it since.
  if (options.edit) {
    if (values_kept && !key_added) {
      if (options.preview != nullptr) options.preview->clear();
      if (options.written != nullptr) *options.written = false;
      return Status::Ok();
    }
    if (declared_scale_factor != 1.0 && !options.reset_scale_factor) {
      info.reflectance_scale_factor = declared_scale_factor;
      return Status::Fail(Reason::kChangesMeaning);
    }
  }
  // What AddMoreInfo(info, lines, keys) does, without copying the record.
  ComposeSupplementaryLines(info, keys, lines);

  std::string content;
  for (const std::string& line : lines) content += line;
  content += tail;
  if (options.check) {
    if (const Status status = options.check(content); !status) return status;
  }
  if (options.preview != nullptr) {
    *options.preview = std::move(content);
    if (options.written != nullptr) *options.written = true;
    return Status::Ok();
  }

  Status status;
  if (is_virtual) {
    status = ReplaceVirtualFile(header_path, read_state, content);
  } else {
    const std::unique_ptr<AtomicFile> file =
        AtomicFile::Replace(header_path, &read_identity, status);
    if (file == nullptr) return status;
    file->Write(content);
    file->Commit(options.sync);
    status = file->status();
  }
  if (status && options.written != nullptr) *options.written = true;
  return status;
}

}  // namespace varnholt
