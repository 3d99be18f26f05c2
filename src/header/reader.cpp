#include "header/reader.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "header/header_text.h"
#include "header/locator.h"
#include "platform/quiet_gdal.h"
#include "platform/text_stream.h"
#include "varnholt/image_header_info.h"

namespace varnholt {
namespace {

// A cleaned value converted into a member of its type: a scalar or text
// is overwritten.
void Parse(std::string_view value, std::string& out) {
  out.assign(value);
}
void Parse(std::string_view value, std::int32_t& out) {
  out = ParseInteger(value);
}
void Parse(std::string_view value, std::uint8_t& out) {
  out = ParseByte(value);
}
void Parse(std::string_view value, double& out) {
  out = ParseReal(value);
}

// A list gains the value's items, each converted as a scalar of its type.
// A list value has one item more than it has commas. Room for them all is
// made at once, so a list of 100 000 band names is not copied again and
// again as it grows; the capacity still at least doubles, so that many list
// entries of one key stay linear too.
template <typename T>
void Parse(std::string_view value, std::vector<T>& list) {
  const std::size_t needed = list.size() + CountListItems(value);
  if (needed > list.capacity()) list.reserve(std::max(needed, 2 * list.capacity()));
  ForEachListItem(value, [&](std::string_view item) { Parse(item, list.emplace_back()); });
}

// The record a read starts from: `info` without its lists, which every read
// empties. Copying the lists only to empty them would cost a read of a
// header of many thousand band names another copy of them. The data path
// is set once the read succeeded.
ST_ImageHeaderInfo WithoutLists(const ST_ImageHeaderInfo& info) {
  ST_ImageHeaderInfo record;
  for (const ManagedKey& row : ManagedKeys()) {
    if (!IsListForm(row.form)) CopyValue(row, info, record);
  }
  return record;
}

}  // namespace

void StoreManagedValue(ST_ImageHeaderInfo& record, const ManagedKey& row,
                       std::string_view cleaned_value) {
  VisitMember(row, [&](auto member) { Parse(cleaned_value, record.*member); });
}

Status ReadHeader(const char* data_path, ST_ImageHeaderInfo& info, HeaderExtras* extras,
                  const LocateOptions& locate) {
  if (data_path == nullptr) return Status::Fail(Reason::kBadRequest);
  QuietGdalErrors quiet;
  const LocatedHeader located = LocateHeader(data_path, locate);
  if (!located.status.ok()) return located.status;
  return ReadLocatedHeader(located.path, data_path, info, extras);
}

Status ReadLocatedHeader(const std::string& header_path, const char* data_path,
                         ST_ImageHeaderInfo& info, HeaderExtras* extras) {
  if (data_path == nullptr) return Status::Fail(Reason::kBadRequest);
  QuietGdalErrors quiet;
  Status opened;
  const std::unique_ptr<TextStream> text = TextStream::Open(header_path, opened);
  if (text == nullptr) return opened;
  ST_ImageHeaderInfo record = WithoutLists(info);
  HeaderExtras found;
  {
    HeaderEntryReader entries(text->stream());
    entries.ReadFirstLine(found.first_line);  // "ENVI"; never parsed
    HeaderEntry entry;
    while (entries.Next(entry, HeaderEntryReader::Keep::kManagedLines)) {
      if (entry.managed_key != nullptr) {
        StoreManagedValue(record, *entry.managed_key, CleanHeaderValueView(EntryValue(entry.text)));
      } else if (extras != nullptr && NormaliseKey(entry.OpeningLine()) == "header_offset") {
        found.header_offset = ParseInteger(CleanHeaderValueView(EntryValue(entry.text)));
      }
    }
  }
  if (const Status end = text->EndStatus(); !end) return end;
  record.image_file = data_path;
  info = std::move(record);
  if (extras != nullptr) *extras = found;
  return Status::Ok();
}

}  // namespace varnholt
