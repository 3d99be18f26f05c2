#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "header/header_text.h"
#include "header/locator.h"
#include "platform/quiet_gdal.h"
#include "platform/text_stream.h"
#include "varnholt/image_header_info.h"

namespace varnholt {
namespace {

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

void StoreScalar(std::string& field, std::string_view value) {
  field.assign(value);
}
void StoreScalar(std::int32_t& field, std::string_view value) {
  field = ParseInteger(value);
}
void StoreScalar(std::uint8_t& field, std::string_view value) {
  field = ParseByte(value);
}
void StoreScalar(double& field, std::string_view value) {
  field = ParseReal(value);
}

// A list value has one item more than it has commas. Room for them all is
// made at once, so a list of 100 000 band names is not copied again and
// again as it grows; the capacity still at least doubles, so that many list
// entries of one key stay linear too.
template <typename T>
void ReserveForItems(std::vector<T>& list, std::string_view value) {
  const std::size_t needed = list.size() + CountListItems(value);
  if (needed > list.capacity()) list.reserve(std::max(needed, 2 * list.capacity()));
}

// Converts a cleaned value into the row's field: a scalar or text field is
// overwritten, a list field gains the value's items.
void StoreValue(ST_ImageHeaderInfo& record, const RecordField& field, std::string_view value) {
  std::visit(
      [&](auto member) {
        auto& target = record.*member;
        using Field = std::remove_reference_t<decltype(target)>;
        if constexpr (IsVector<Field>::value) {
          ReserveForItems(target, value);
          ForEachListItem(value, [&](std::string_view item) {
            if constexpr (std::is_same_v<Field, std::vector<std::string>>) {
              target.emplace_back(item);
            } else {
              typename Field::value_type converted{};
              StoreScalar(converted, item);
              target.push_back(converted);
            }
          });
        } else {
          StoreScalar(target, value);
        }
      },
      field);
}

}  // namespace
}  // namespace varnholt

bool CImageHeaderInfo::ReadImageHeaderInfo(const char* path) {
  using namespace varnholt;
  if (path == nullptr) return false;
  QuietGdalErrors quiet;
  const std::string header_path = LocateHeaderFile(path);
  if (header_path.empty()) return false;

  info.band_names.clear();
  info.spectra_names.clear();
  info.wavelength.clear();
  info.class_names.clear();
  info.class_lookup.clear();

  const std::unique_ptr<TextStream> text = TextStream::Open(header_path);
  if (text == nullptr) return false;
  HeaderEntryReader entries(text->stream());
  std::string first_line;
  entries.ReadFirstLine(first_line);  // "ENVI"; never parsed
  HeaderEntry entry;
  while (entries.Next(entry, HeaderEntryReader::Keep::kManagedLines)) {
    if (entry.managed_key == nullptr) continue;
    StoreValue(info, entry.managed_key->field, CleanHeaderValueView(EntryValue(entry.text)));
  }
  if (text->failed()) return false;  // the disk failed mid-file; not a complete read
  info.image_file = path;
  return true;
}
