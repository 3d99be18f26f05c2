#include "spectral/library_file.h"

#include <memory>
#include <string_view>

#include "header/header_text.h"
#include "header/locator.h"
#include "header/reader.h"
#include "platform/quiet_gdal.h"
#include "platform/text_stream.h"
#include "spectral/data_layout.h"

namespace varnholt {
namespace {

// The words of `text` in ASCII lower case, one space between them: blanks,
// tabs and "_" separate words, as in keys.
std::string FoldedWords(std::string_view text) {
  std::string folded;
  bool gap = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '_') {
      gap = !folded.empty();
      continue;
    }
    if (gap) folded += ' ';
    gap = false;
    folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return folded;
}

// Every entry of the header, in header order, with the first line.
Status ReadEntries(const std::string& header_path, std::vector<HeaderEntryText>& entries,
                   std::string& first_line) {
  Status opened;
  const std::unique_ptr<TextStream> text = TextStream::Open(header_path, opened);
  if (text == nullptr) return opened;
  {
    HeaderEntryReader reader(text->stream());
    reader.ReadFirstLine(first_line);
    HeaderEntry entry;
    while (reader.Next(entry)) {
      entries.push_back({NormaliseKey(entry.OpeningLine()), std::string(EntryValue(entry.text))});
    }
  }
  return text->EndStatus();
}

}  // namespace

bool IsSpectralLibraryHeader(const ST_ImageHeaderInfo& info) {
  return FoldedWords(info.file_type) == "envi spectral library";
}

Status SpectralLibraryFile::Open(const char* path) {
  data_.Close();
  entries_.clear();
  data_ignore_value_.reset();
  data_size_.reset();
  if (path == nullptr) return Status::Fail(Reason::kBadRequest);
  QuietGdalErrors quiet;
  LocateOptions locate;
  locate.also_whole_name = true;
  const LocatedHeader located = LocateHeader(path, locate);
  if (!located.status.ok()) return located.status;
  // The locator finds a header's own path (lib.hdr, lib.sli.hdr) as its
  // header; read as a library, its text would be taken for samples.
  if (located.path == path) return Status::Fail(Reason::kIsHeader);
  header_path_ = located.path;

  HeaderExtras extras;
  if (const Status read = ReadLocatedHeader(header_path_, path, info_, &extras); !read) {
    return read;
  }
  if (!IsEnviHeaderFirstLine(extras.first_line)) return Status::Fail(Reason::kNotEnvi);
  if (!IsSpectralLibraryHeader(info_)) return Status::Fail(Reason::kNotLibrary);
  // The entries are a second read of the header: one replaced in between
  // may give entries that differ from the record, whose layout decides.
  std::string first_line;
  if (const Status read = ReadEntries(header_path_, entries_, first_line); !read) return read;
  for (const HeaderEntryText& entry : entries_) {
    if (entry.key == "data_ignore_value") {
      data_ignore_value_ = ParseReal(CleanHeaderValueView(entry.value));
    }
  }

  layout_ = LayoutOf(info_, extras.header_offset.value_or(0));
  // An interleave the header does not name leaves where the samples lie
  // unknown, for a library's one band too: every face refuses it alike.
  if (layout_.sample_bytes == 0 || layout_.samples < 0 || layout_.spectra < 0 ||
      layout_.header_offset < 0 || !InterleaveOf(info_.interleave, 1)) {
    return Status::Fail(Reason::kUnsupportedData);
  }
  if (const Status opened = data_.Open(path); !opened) return opened;
  data_size_ = data_.Size();
  // The verdict on the data file's size is the sequential reader's.
  LibraryData whole;
  if (const Status held = whole.Open(path, layout_); !held) {
    data_.Close();
    return held.reason == Reason::kBadRequest ? Status::Fail(Reason::kUnsupportedData) : held;
  }
  return Status::Ok();
}

bool SpectralLibraryFile::EndsWithLastSpectrum() const {
  if (!data_size_ || layout_.sample_bytes <= 0) return false;
  const std::optional<std::uint64_t> end = LibraryEnd(AsCube(layout_));
  return end && *end == static_cast<std::uint64_t>(*data_size_);
}

Status SpectralLibraryFile::Read(std::int32_t first, std::int32_t count, void* buffer,
                                 std::size_t buffer_size) {
  if (!data_.IsOpen() || buffer == nullptr) return Status::Fail(Reason::kBadRequest);
  if (first < 0 || count < 0 || count > layout_.spectra - first) {
    return Status::Fail(Reason::kNoSuchSpectrum);
  }
  const std::optional<Extent> start =
      SpectrumExtent(layout_.sample_bytes, layout_.samples, first, layout_.header_offset);
  if (!start) return Status::Fail(Reason::kUnsupportedData);
  if (std::uint64_t{start->bytes} * static_cast<std::uint32_t>(count) != buffer_size) {
    return Status::Fail(Reason::kSizeMismatch);
  }
  QuietGdalErrors quiet;
  if (!data_.Seek(start->offset)) return Status::Fail(Reason::kShortData);
  if (data_.Read(buffer, buffer_size) != buffer_size) return Status::Fail(Reason::kShortData);
  return Status::Ok();
}

}  // namespace varnholt
