#include "header_metadata.h"

#include <cstddef>
#include <string>

#include "header/text_encoding.h"

namespace varnholt::gdal {

CPLStringList EnviDomain(const SpectralLibraryFile& library) {
  CPLStringList items;
  for (const HeaderEntryText& entry : library.entries()) {
    // An entry opened by "=" alone has no key to file it under.
    if (!entry.key.empty()) items.SetNameValue(entry.key.c_str(), entry.value.c_str());
  }
  items.Sort();
  return items;
}

void FillSpectraTable(const SpectralLibraryFile& library, GDALDefaultRasterAttributeTable& table) {
  table.CreateColumn("name", GFT_String, GFU_Name);
  // The columns of a metadata table kept beside the library (one row per
  // spectrum, a "name" column first) belong here, after "name", once the
  // core reads such tables.
  const auto& names = library.info().spectra_names;
  const std::int32_t spectra = library.layout().spectra;
  table.SetRowCount(spectra);
  for (std::int32_t row = 0; row < spectra; ++row) {
    const auto index = static_cast<std::size_t>(row);
    const std::string name = index < names.size() ? DecodeHeaderText(names[index]) : std::string();
    table.SetValue(row, 0, name.c_str());
  }
}

}  // namespace varnholt::gdal
