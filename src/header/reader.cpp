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

// A list value has one item more than it has commas. Room for them all is
// made at once, so a list of 100 000 band names is not copied again and
// again as it grows; the capacity still at least doubles, so that many list
// entries of one key stay linear too. Every item is converted and appended.
template <typename T, typename Convert>
void AppendItems(std::vector<T>& list, std::string_view value, Convert convert) {
  const std::size_t needed = list.size() + CountListItems(value);
  if (needed > list.capacity()) list.reserve(std::max(needed, 2 * list.capacity()));
  ForEachListItem(value, [&](std::string_view item) { list.emplace_back(convert(item)); });
}

// Converts a cleaned value into the row's member as the row's form says: a
// scalar or text is overwritten, a list gains the value's items.
void StoreValue(ST_ImageHeaderInfo& record, const ManagedKey& row, std::string_view value) {
  const RecordMember& m = row.member;
  switch (row.form) {
    case ValueForm::kText:
    case ValueForm::kBracedText:
      (record.*m.text).assign(value);
      return;
    case ValueForm::kInteger:
      record.*m.integer = ParseInteger(value);
      return;
    case ValueForm::kByte:
      record.*m.byte = ParseByte(value);
      return;
    case ValueForm::kReal:
      record.*m.real = ParseReal(value);
      return;
    case ValueForm::kTextList:
      AppendItems(record.*m.text_list, value, [](std::string_view item) { return item; });
      return;
    case ValueForm::kRealList:
      AppendItems(record.*m.real_list, value,
                  [](std::string_view item) { return ParseReal(item); });
      return;
    case ValueForm::kByteList:
      AppendItems(record.*m.byte_list, value,
                  [](std::string_view item) { return ParseByte(item); });
      return;
  }
}

// The record a read starts from: `info` without its lists, which every read
// empties. Copying the lists only to empty them would cost a read of a
// header of many thousand band names another copy of them.
ST_ImageHeaderInfo WithoutLists(const ST_ImageHeaderInfo& info) {
  ST_ImageHeaderInfo record;
  record.image_file = info.image_file;
  record.description = info.description;
  record.samples = info.samples;
  record.lines = info.lines;
  record.bands = info.bands;
  record.file_type = info.file_type;
  record.data_type = info.data_type;
  record.interleave = info.interleave;
  record.byte_order = info.byte_order;
  record.classes = info.classes;
  record.wavelength_units = info.wavelength_units;
  record.reflectance_scale_factor = info.reflectance_scale_factor;
  return record;
}

}  // namespace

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
        StoreValue(record, *entry.managed_key, CleanHeaderValueView(EntryValue(entry.text)));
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
