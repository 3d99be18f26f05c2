#ifndef VARNHOLT_SRC_HEADER_MANAGED_KEYS_H
#define VARNHOLT_SRC_HEADER_MANAGED_KEYS_H

// The sixteen managed keys as data: one row per key says how the key is
// found in a header, which member of the record holds its value, how the
// value is read and how it is written back. The reader, the line composer
// and the faces (the command, the Python module) all work from these rows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "varnholt/image_header_info.h"

namespace varnholt {

// How a managed key's value is read from its cleaned text and written back.
enum class ValueForm : std::uint8_t {
  kText,        // the cleaned text; written on the key's line
  kBracedText,  // the cleaned text; written in braces on a line of its own
  kInteger,     // ParseInteger; written in decimal
  kByte,        // ParseByte; written in decimal, 0 to 255
  kReal,        // ParseReal; written in the ten-digit general form
  kTextList,    // comma-separated items, each trimmed; every list is written
  kRealList,    // in braces: an opening line, then one line of all items
  kByteList,
};

// The record's member that holds a row's value: the one of its form's type
// (text for kText and kBracedText, text_list for kTextList, ...). Reading any
// other member of the union is an error.
union RecordMember {
  std::string ST_ImageHeaderInfo::*text;
  std::int32_t ST_ImageHeaderInfo::*integer;
  std::uint8_t ST_ImageHeaderInfo::*byte;
  double ST_ImageHeaderInfo::*real;
  std::vector<std::string> ST_ImageHeaderInfo::*text_list;
  std::vector<double> ST_ImageHeaderInfo::*real_list;
  std::vector<std::uint8_t> ST_ImageHeaderInfo::*byte_list;

  constexpr RecordMember(std::string ST_ImageHeaderInfo::*m) : text(m) {}
  constexpr RecordMember(std::int32_t ST_ImageHeaderInfo::*m) : integer(m) {}
  constexpr RecordMember(std::uint8_t ST_ImageHeaderInfo::*m) : byte(m) {}
  constexpr RecordMember(double ST_ImageHeaderInfo::*m) : real(m) {}
  constexpr RecordMember(std::vector<std::string> ST_ImageHeaderInfo::*m) : text_list(m) {}
  constexpr RecordMember(std::vector<double> ST_ImageHeaderInfo::*m) : real_list(m) {}
  constexpr RecordMember(std::vector<std::uint8_t> ST_ImageHeaderInfo::*m) : byte_list(m) {}
};

struct ManagedKey {
  // Tested as a substring of the normalised key; also the key's name in the
  // writer's key list ("band_names").
  std::string_view test_text;
  // The key as a written header line spells it ("band names").
  std::string_view written_key;
  ValueForm form;
  RecordMember member;
  // What stands between the key and the value in a written line. "lines"
  // and "bands" carry three blanks after "=", as existing headers expect.
  std::string_view separator = " = ";
  // An optional key: a rewritten header gains its lines (from the record)
  // when the old header lacked the key. The others are written only in place
  // of an entry the old header had.
  bool optional = false;
};

// Whether a form's value is a list (kTextList, kRealList, kByteList) or a
// text (kText, kBracedText).
constexpr bool IsListForm(ValueForm form) {
  return form == ValueForm::kTextList || form == ValueForm::kRealList ||
         form == ValueForm::kByteList;
}
constexpr bool IsTextForm(ValueForm form) {
  return form == ValueForm::kText || form == ValueForm::kBracedText;
}

// Calls `visit` with the pointer to `row`'s member of the record, typed as
// the member is (std::string ST_ImageHeaderInfo::*, std::int32_t
// ST_ImageHeaderInfo::*, ...), and returns what it returns. The one place
// where a row's form picks its member: whoever reads or stores a managed
// value goes through it, and handles each member type (an overload set, see
// Overloaded, or a generic lambda) rather than each form.
template <typename Visit>
decltype(auto) VisitMember(const ManagedKey& row, Visit&& visit) {
  const RecordMember& m = row.member;
  switch (row.form) {
    case ValueForm::kInteger:
      return visit(m.integer);
    case ValueForm::kByte:
      return visit(m.byte);
    case ValueForm::kReal:
      return visit(m.real);
    case ValueForm::kTextList:
      return visit(m.text_list);
    case ValueForm::kRealList:
      return visit(m.real_list);
    case ValueForm::kByteList:
      return visit(m.byte_list);
    case ValueForm::kText:
    case ValueForm::kBracedText:
      break;
  }
  return visit(m.text);
}

// Whether a member type is one of the lists.
template <typename T>
inline constexpr bool kIsList = false;
template <typename T>
inline constexpr bool kIsList<std::vector<T>> = true;

// Lambdas joined into one overload set, for VisitMember.
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// The sixteen rows in test order: description, samples, lines, bands, file
// type, data type, interleave, byte order, then the optional keys wavelength
// units, reflectance scale factor, band names, spectra names, wavelength,
// classes, class names, class lookup. "wavelength_units" precedes
// "wavelength" so the units never reach the wavelength list.
const std::array<ManagedKey, 16>& ManagedKeys();

// The first row whose test text occurs in `normalised_key`, or null. A key
// that contains "default_bands" is no managed key: ENVI writes "default bands"
// after "bands", and storing its first band into `bands` would corrupt the
// band count.
const ManagedKey* FindManagedKey(std::string_view normalised_key);

// The row a user means by `key` ("Band_Names", "band  names"): the one whose
// written key is the key's words (CanonicalKey). Null when none.
const ManagedKey* FindManagedKeyByWords(std::string_view key);

// Whether two records hold the same value in `row`'s field.
bool SameValue(const ManagedKey& row, const ST_ImageHeaderInfo& a, const ST_ImageHeaderInfo& b);
// `row`'s field of `from` copied into `to`.
void CopyValue(const ManagedKey& row, const ST_ImageHeaderInfo& from, ST_ImageHeaderInfo& to);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_HEADER_MANAGED_KEYS_H
