#include "header/header_document.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "header/header_text.h"
#include "header/number_forms.h"
#include "header/reader.h"
#include "platform/path.h"
#include "platform/quiet_gdal.h"
#include "platform/read_only_file.h"

namespace varnholt {
namespace {

struct FileCloser {
  void operator()(FILE* stream) const { std::fclose(stream); }
};

std::size_t LineOfOffset(std::string_view bytes, std::size_t offset) {
  return 1 + static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + offset, '\n'));
}

std::vector<double> NumberItems(std::string_view cleaned) {
  std::vector<double> numbers;
  ForEachListItem(cleaned, [&](std::string_view item) { numbers.push_back(ParseReal(item)); });
  return numbers;
}

std::vector<std::string> TextItems(std::string_view cleaned) {
  std::vector<std::string> items;
  ForEachListItem(cleaned, [&](std::string_view item) { items.emplace_back(item); });
  return items;
}

DocumentEntry EntryOf(const HeaderEntry& entry) {
  DocumentEntry out;
  out.line = entry.line_number;
  out.last_line = entry.line_number + entry.LineCount() - 1;
  for (std::size_t i = 0; i < entry.LineCount(); ++i) {
    if (i > 0) out.raw += '\n';
    out.raw += entry.Line(i);
  }
  const std::string_view opening = entry.OpeningLine();
  out.key = std::string(TrimSpacesView(opening.substr(0, opening.find('='))));
  out.normalised_key = NormaliseKey(opening);
  out.row = entry.managed_key;
  out.joined_value = std::string(EntryValue(entry.text));
  out.value = std::string(CleanHeaderValueView(out.joined_value));
  out.unclosed = OpensBraceValue(opening) && !ClosesBraceValue(entry.Line(entry.LineCount() - 1));
  return out;
}

// The values of the unmanaged keys the faces use, each from its last entry.
void TakeExtras(HeaderDocument& document) {
  if (const DocumentEntry* entry = document.Find("header_offset"))
    document.header_offset = ParseInteger(entry->value);
  if (const DocumentEntry* entry = document.Find("data_ignore_value"))
    document.data_ignore_value = ParseWholeReal(TrimSpacesView(entry->value));
  if (const DocumentEntry* entry = document.Find("fwhm")) document.fwhm = NumberItems(entry->value);
  if (const DocumentEntry* entry = document.Find("bbl")) document.bbl = NumberItems(entry->value);
  if (const DocumentEntry* entry = document.Find("z_plot_titles"))
    document.z_plot_titles = TextItems(entry->value);
  document.has_scale_factor =
      std::any_of(document.entries.begin(), document.entries.end(), [](const DocumentEntry& e) {
        return e.row != nullptr && e.row->test_text == "reflectance_scale_factor";
      });
}

}  // namespace

std::string DocumentEntry::RawValue() const {
  const std::size_t equals = raw.find('=');
  if (equals == std::string::npos) return {};
  std::string_view value = std::string_view(raw).substr(equals + 1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  return std::string(value);
}

const DocumentEntry* HeaderDocument::Find(std::string_view normalised_key) const {
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (entry->normalised_key == normalised_key) return &*entry;
  }
  return nullptr;
}

const DocumentEntry* HeaderDocument::LastOf(const ManagedKey& row) const {
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (entry->row == &row) return &*entry;
  }
  return nullptr;
}

HeaderDocument ParseHeaderDocument(std::string bytes) {
  HeaderDocument document;
  document.bytes = std::move(bytes);
  document.info = CImageHeaderInfo().info;
  document.encoding = DetectTextEncoding(document.bytes);
  if (const std::size_t nul = document.bytes.find('\0'); nul != std::string::npos) {
    document.nul_line = LineOfOffset(document.bytes, nul);
    return document;
  }
  if (document.bytes.empty()) return document;
  // The entry reader is the reader's own, over the bytes held here, so the
  // record and the entries are those of exactly these bytes.
  const std::unique_ptr<FILE, FileCloser> stream(
      fmemopen(document.bytes.data(), document.bytes.size(), "r"));
  if (stream == nullptr) throw std::bad_alloc();
  {
    HeaderEntryReader reader(stream.get());
    reader.ReadFirstLine(document.first_line);
    HeaderEntry entry;
    while (reader.Next(entry)) {
      if (entry.managed_key != nullptr) {
        StoreManagedValue(document.info, *entry.managed_key,
                          CleanHeaderValueView(EntryValue(entry.text)));
      }
      document.entries.push_back(EntryOf(entry));
    }
  }
  TakeExtras(document);
  return document;
}

Status ReadHeaderDocument(const std::string& header_path, HeaderDocument& document) {
  // The file layer refuses what is no regular file before it could wait on
  // it, and reads GDAL's virtual paths (/vsizip/, /vsicurl/, ...) too.
  QuietGdalErrors quiet;
  ReadOnlyFile file;
  if (const Status opened = file.Open(header_path.c_str()); !opened) return opened;
  const std::int64_t size = file.Size().value_or(0);
  if (static_cast<std::uint64_t>(size) > kMaxHeaderBytes) return Status::Fail(Reason::kTooLarge);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  bytes.resize(file.Read(bytes.data(), bytes.size()));
  // A header that shrank since its size was taken reads as what it now
  // holds; one whose read failed (a server gone mid-transfer) is not judged
  // on a part of it.
  if (const Status& short_read = file.ShortReadStatus();
      !short_read && short_read.reason != Reason::kShortData) {
    return short_read;
  }
  document = ParseHeaderDocument(std::move(bytes));
  return document.nul_line != 0 ? Status::Fail(Reason::kNotText) : Status::Ok();
}

Status OpenHeaderDocument(const std::string& path, OpenedHeader& opened) {
  QuietGdalErrors quiet;
  opened.located = LocateHeader(path.c_str(), LocateOptions{true});
  if (!opened.located.status) return opened.located.status;
  // The header's own path finds the header itself, whatever its name.
  opened.header_given =
      HasExtension(path, "hdr") && SplitPath(opened.located.path).name == SplitPath(path).name;
  if (const Status read = ReadHeaderDocument(opened.located.path, opened.document); !read)
    return read;
  // Other formats name their headers .hdr too (Analyze 7.5, ESRI): the
  // faces take only ENVI's.
  if (!IsEnviHeaderFirstLine(opened.document.first_line)) return Status::Fail(Reason::kNotEnvi);
  opened.document.info.image_file = path;
  return Status::Ok();
}

}  // namespace varnholt
