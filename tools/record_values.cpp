/*
 * Leads from a typed key to a value in a record. FindRowByName finds the row, KindOf tells what
 * kind of value it holds, and the accessor for that kind applies the row's member pointer to the
 * record, giving a reference through which the value can be read or changed.
 */
#include "record_values.h"

#include <cctype>

#include "header/header_text.h"

namespace varnholt::tool {

using R = ST_ImageHeaderInfo;

FieldKind KindOf(const ManagedKey& row) {
  switch (row.form) {
    case ValueForm::kText:
    case ValueForm::kBracedText:
      return FieldKind::kText;
    case ValueForm::kInteger:
      return FieldKind::kInteger;
    case ValueForm::kByte:
      return FieldKind::kByte;
    case ValueForm::kReal:
      return FieldKind::kReal;
    case ValueForm::kTextList:
      return FieldKind::kTextList;
    case ValueForm::kRealList:
      return FieldKind::kRealList;
    case ValueForm::kByteList:
      return FieldKind::kByteList;
  }
  // Reached only when the form matches no case above; text is the fallback.
  return FieldKind::kText;
}

// None of these accessors checks the row's form, so call the one that KindOf indicates. The
// reference is valid only as long as the record.
std::string& TextField(const ManagedKey& row, R& record) {
  return record.*row.member.text;
}
std::int32_t& IntegerField(const ManagedKey& row, R& record) {
  return record.*row.member.integer;
}
std::uint8_t& ByteField(const ManagedKey& row, R& record) {
  return record.*row.member.byte;
}
double& RealField(const ManagedKey& row, R& record) {
  return record.*row.member.real;
}
std::vector<std::string>& TextListField(const ManagedKey& row, R& record) {
  return record.*row.member.text_list;
}
std::vector<double>& RealListField(const ManagedKey& row, R& record) {
  return record.*row.member.real_list;
}
std::vector<std::uint8_t>& ByteListField(const ManagedKey& row, R& record) {
  return record.*row.member.byte_list;
}

const ManagedKey* FindRowByName(std::string_view key) {
  std::string wanted;
  for (char c : TrimSpacesView(key)) {
    wanted.push_back(c == '_' ? ' '
                              : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  // The row's key is compared as it stands, so only one in lower case can match.
  for (const ManagedKey& row : ManagedKeys()) {
    if (row.written_key == wanted) return &row;
  }
  return nullptr;
}

}  // namespace varnholt::tool
