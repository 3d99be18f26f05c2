/*
 * Ties ENVI header keys to members of the record through one table of member pointers, so a value
 * can be reached from the key a user typed. The lookup normalises only the typed key, so the keys
 * in the table have to be in lower case with blanks.
 */
#include "record_fields.h"

#include <cctype>

namespace varnholt::tool {

const std::array<RecordField, 16>& RecordFields() {
  using R = ST_ImageHeaderInfo;
  // Built once, on the first call, and kept until the program ends, so the pointers that
  // FindRecordField returns stay valid.
  static const std::array<RecordField, 16> fields = {{
      {"description", "description", &R::description},
      {"samples", "samples", &R::samples},
      {"lines", "lines", &R::lines},
      {"bands", "bands", &R::bands},
      {"file type", "file_type", &R::file_type},
      {"data type", "data_type", &R::data_type},
      {"interleave", "interleave", &R::interleave},
      {"byte order", "byte_order", &R::byte_order},
      {"classes", "classes", &R::classes},
      {"wavelength units", "wavelength_units", &R::wavelength_units},
      {"reflectance scale factor", "reflectance_scale_factor", &R::reflectance_scale_factor},
      {"band names", "band_names", &R::band_names},
      {"spectra names", "spectra_names", &R::spectra_names},
      {"wavelength", "wavelength", &R::wavelength},
      {"class names", "class_names", &R::class_names},
      {"class lookup", "class_lookup", &R::class_lookup},
  }};
  return fields;
}

// Trimming comes before "_" becomes a blank, so "_bands" turns into " bands" and finds nothing.
const RecordField* FindRecordField(std::string_view key) {
  while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  std::string wanted;
  for (char c : key)
    wanted.push_back(c == '_' ? ' '
                              : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  for (const RecordField& field : RecordFields()) {
    if (field.key == wanted) return &field;
  }
  return nullptr;
}

}  // namespace varnholt::tool
