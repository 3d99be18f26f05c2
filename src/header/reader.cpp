#include <type_traits>

#include "header/header_text.h"
#include "header/locator.h"
#include "platform/loaded_text.h"
#include "platform/quiet_gdal.h"
#include "varnholt/image_header_info.h"

namespace varnholt {
namespace {

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

void StoreScalar(std::string& field, std::string_view value) { field.assign(value); }
void StoreScalar(std::int32_t& field, std::string_view value) { field = ParseInteger(value); }
void StoreScalar(std::uint8_t& field, std::string_view value) { field = ParseByte(value); }
void StoreScalar(double& field, std::string_view value) { field = ParseReal(value); }

// Converts a cleaned value into the row's field: a scalar or text field is
// overwritten, a list field gains the value's items.
void StoreValue(ST_ImageHeaderInfo& record, const RecordField& field, std::string_view value) {
  std::visit(
      [&](auto member) {
        auto& target = record.*member;
        using Field = std::remove_reference_t<decltype(target)>;
        if constexpr (IsVector<Field>::value) {
          ForEachListItem(value, [&](std::string_view item) {
            typename Field::value_type converted{};
            StoreScalar(converted, item);
            target.push_back(std::move(converted));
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

  const std::unique_ptr<LoadedText> text = LoadedText::Open(header_path);
  if (text == nullptr) return false;
  HeaderEntryReader entries(text->stream());
  std::string first_line;
  entries.ReadFirstLine(first_line);  // "ENVI"; never parsed
  HeaderEntry entry;
  while (entries.Next(entry)) {
    const ManagedKey* key = FindManagedKey(NormaliseKey(entry.OpeningLine()));
    if (key == nullptr) continue;
    StoreValue(info, key->field, CleanHeaderValueView(EntryValue(entry.text)));
  }
  info.image_file = path;
  return true;
}
