#include "header_scan.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "output/number_text.h"
#include "platform/read_only_file.h"
#include "platform/status.h"
#include "commands/tool_error.h"

namespace varnholt::tool {
namespace {

// Far beyond any header (the largest known are a few megabytes of band
// names); a bigger file is a data file given by mistake.
constexpr std::uint64_t kMaxHeaderBytes = std::uint64_t{256} << 20;

struct FileCloser {
  void operator()(FILE* stream) const { std::fclose(stream); }
};

std::string KeyText(std::string_view opening_line) {
  return std::string(TrimSpacesView(opening_line.substr(0, opening_line.find('='))));
}

}  // namespace

const ScannedEntry* HeaderScan::Find(std::string_view normalised_key) const {
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (entry->normalised_key == normalised_key) return &*entry;
  }
  return nullptr;
}

HeaderScan ScanHeaderBytes(std::string bytes) {
  HeaderScan scan;
  scan.bytes = std::move(bytes);
  scan.encoding = DetectTextEncoding(scan.bytes);
  if (scan.bytes.empty()) return scan;
  const std::unique_ptr<FILE, FileCloser> stream(
      fmemopen(scan.bytes.data(), scan.bytes.size(), "r"));
  if (stream == nullptr) throw std::bad_alloc();
  HeaderEntryReader reader(stream.get());
  reader.ReadFirstLine(scan.first_line);
  HeaderEntry entry;
  while (reader.Next(entry)) {
    ScannedEntry scanned;
    scanned.line = entry.line_number;
    scanned.key = KeyText(entry.OpeningLine());
    scanned.normalised_key = NormaliseKey(entry.OpeningLine());
    scanned.row = entry.managed_key;
    scanned.value = std::string(CleanHeaderValueView(EntryValue(entry.text)));
    scanned.unclosed = OpensBraceValue(entry.OpeningLine()) &&
                       !ClosesBraceValue(entry.Line(entry.LineCount() - 1));
    scan.entries.push_back(std::move(scanned));
  }
  return scan;
}

HeaderScan ScanHeaderFile(const std::string& path) {
  // The file layer refuses what is no regular file before it could wait on
  // it, and reads GDAL's virtual paths (/vsizip/, /vsicurl/, ...) too.
  ReadOnlyFile file;
  if (const Status opened = file.Open(path.c_str()); !opened) {
    switch (opened.reason) {
      case Reason::kNoDataFile:
        throw Failure("no such file: " + path);
      case Reason::kIsDirectory:
        throw Failure(path + " is a directory");
      case Reason::kNotRegularFile:
        throw Failure(path + " is not a regular file");
      default:
        throw Failure("cannot read " + path + ": " + StatusText(opened));
    }
  }
  const std::int64_t size = file.Size().value_or(0);
  if (static_cast<std::uint64_t>(size) > kMaxHeaderBytes)
    throw Failure(path + " is too large to be an ENVI header");
  std::string bytes(static_cast<std::size_t>(size), '\0');
  bytes.resize(file.Read(bytes.data(), bytes.size()));
  // A header that shrank since its size was taken reads as what it now holds;
  // one whose read failed (a server gone mid-transfer) is not judged on a
  // part of it.
  if (const Status& short_read = file.ShortReadStatus();
      !short_read && short_read.reason != Reason::kShortData) {
    throw Failure("cannot read " + path + ": " + StatusText(short_read));
  }
  return ScanHeaderBytes(std::move(bytes));
}

std::optional<double> RealValue(const HeaderScan& scan, std::string_view normalised_key) {
  const ScannedEntry* entry = scan.Find(normalised_key);
  if (entry == nullptr) return std::nullopt;
  return ParseWholeReal(TrimSpacesView(entry->value));
}

std::vector<std::string> ListItems(std::string_view cleaned_value) {
  std::vector<std::string> items;
  ForEachListItem(cleaned_value, [&](std::string_view item) { items.emplace_back(item); });
  return items;
}

}  // namespace varnholt::tool
