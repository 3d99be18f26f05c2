/*
 * Builds the table that ties header keys to record members, and searches it in two ways. A key
 * read from a header is matched by substring and the first hit wins, so the order of the rows is
 * part of the behaviour; a key named by a user must equal a row's written key. Comparing and
 * copying go through VisitMember, so neither needs to know a row's type. The table has static
 * storage, and the row pointers handed out stay usable after the search returns.
 */
#include "header/managed_keys.h"

#include "header/header_text.h"

namespace varnholt {
namespace {

using R = ST_ImageHeaderInfo;
using V = ValueForm;

// Each form paired with the member type it reads into, so that a row cannot
// name the one and point at the other.
constexpr ManagedKey Text(std::string_view test, std::string_view key, std::string R::*m) {
  // The type of `m` selects the RecordMember constructor and so the active union member. The form
  // given beside it must agree, because VisitMember decides by the form alone which union member
  // to read.
  return {test, key, V::kText, m};
}
constexpr ManagedKey BracedText(std::string_view test, std::string_view key, std::string R::*m) {
  return {test, key, V::kBracedText, m};
}
constexpr ManagedKey Integer(std::string_view test, std::string_view key, std::int32_t R::*m) {
  return {test, key, V::kInteger, m};
}
constexpr ManagedKey Byte(std::string_view test, std::string_view key, std::uint8_t R::*m) {
  return {test, key, V::kByte, m};
}
constexpr ManagedKey Real(std::string_view test, std::string_view key, double R::*m) {
  return {test, key, V::kReal, m};
}
constexpr ManagedKey TextList(std::string_view test, std::string_view key,
                              std::vector<std::string> R::*m) {
  return {test, key, V::kTextList, m};
}
constexpr ManagedKey RealList(std::string_view test, std::string_view key,
                              std::vector<double> R::*m) {
  return {test, key, V::kRealList, m};
}
constexpr ManagedKey ByteList(std::string_view test, std::string_view key,
                              std::vector<std::uint8_t> R::*m) {
  return {test, key, V::kByteList, m};
}

// Takes the row by value and returns the changed copy, so the wrappers nest around the form
// helpers.
constexpr ManagedKey Aligned(ManagedKey row) {
  row.separator = " =   ";
  return row;
}
constexpr ManagedKey Optional(ManagedKey row) {
  row.optional = true;
  return row;
}

}  // namespace

const std::array<ManagedKey, 16>& ManagedKeys() {
  // The size is fixed at 16 and RecordMember has no default constructor, so a row too many or too
  // few does not compile.
  static const std::array<ManagedKey, 16> keys = {{
      BracedText("description", "description", &R::description),
      Integer("samples", "samples", &R::samples),
      Aligned(Integer("lines", "lines", &R::lines)),
      Aligned(Integer("bands", "bands", &R::bands)),
      Text("file_type", "file type", &R::file_type),
      Integer("data_type", "data type", &R::data_type),
      Text("interleave", "interleave", &R::interleave),
      Byte("byte_order", "byte order", &R::byte_order),
      Optional(Text("wavelength_units", "wavelength units", &R::wavelength_units)),
      Optional(Real("reflectance_scale_factor", "reflectance scale factor",
                    &R::reflectance_scale_factor)),
      Optional(TextList("band_names", "band names", &R::band_names)),
      Optional(TextList("spectra_names", "spectra names", &R::spectra_names)),
      Optional(RealList("wavelength", "wavelength", &R::wavelength)),
      Optional(Integer("classes", "classes", &R::classes)),
      Optional(TextList("class_names", "class names", &R::class_names)),
      Optional(ByteList("class_lookup", "class lookup", &R::class_lookup)),
  }};
  return keys;
}

const ManagedKey* FindManagedKey(std::string_view normalised_key) {
  if (normalised_key.find("default_bands") != std::string_view::npos) return nullptr;
  for (const ManagedKey& key : ManagedKeys()) {
    // The key may be longer than the test text. "wavelength_units" contains two test texts, and
    // the units row is returned because it stands first.
    if (normalised_key.find(key.test_text) != std::string_view::npos) return &key;
  }
  return nullptr;
}

const ManagedKey* FindManagedKeyByWords(std::string_view key) {
  const std::string words = CanonicalKey(key);
  for (const ManagedKey& row : ManagedKeys()) {
    // Whole equality, so "default bands" finds no row here without a check of its own.
    if (row.written_key == words) return &row;
  }
  return nullptr;
}

bool SameValue(const ManagedKey& row, const ST_ImageHeaderInfo& a, const ST_ImageHeaderInfo& b) {
  // Reals compare exactly, with no tolerance, and a NaN differs even from another NaN. Lists are
  // equal when length, order and items all agree.
  return VisitMember(row, [&](auto member) { return a.*member == b.*member; });
}

void CopyValue(const ManagedKey& row, const ST_ImageHeaderInfo& from, ST_ImageHeaderInfo& to) {
  // Assignment replaces a list in `to`, whereas StoreManagedValue appends to it.
  VisitMember(row, [&](auto member) { to.*member = from.*member; });
}

}  // namespace varnholt
