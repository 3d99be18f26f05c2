#include "record_values.h"

#include <cctype>
#include <variant>

namespace varnholt::tool {
namespace {

using R = ST_ImageHeaderInfo;

template <typename T>
T& Field(const ManagedKey& row, R& record) {
  return record.*std::get<T R::*>(row.field);
}

}  // namespace

FieldKind KindOf(const ManagedKey& row) {
  constexpr FieldKind kKinds[] = {FieldKind::kText,    FieldKind::kInteger,  FieldKind::kByte,
                                  FieldKind::kReal,    FieldKind::kTextList, FieldKind::kRealList,
                                  FieldKind::kByteList};
  return kKinds[row.field.index()];
}

std::string& TextField(const ManagedKey& row, R& record) {
  return Field<std::string>(row, record);
}
std::int32_t& IntegerField(const ManagedKey& row, R& record) {
  return Field<std::int32_t>(row, record);
}
std::uint8_t& ByteField(const ManagedKey& row, R& record) {
  return Field<std::uint8_t>(row, record);
}
double& RealField(const ManagedKey& row, R& record) {
  return Field<double>(row, record);
}
std::vector<std::string>& TextListField(const ManagedKey& row, R& record) {
  return Field<std::vector<std::string>>(row, record);
}
std::vector<double>& RealListField(const ManagedKey& row, R& record) {
  return Field<std::vector<double>>(row, record);
}
std::vector<std::uint8_t>& ByteListField(const ManagedKey& row, R& record) {
  return Field<std::vector<std::uint8_t>>(row, record);
}

const ManagedKey* FindRowByName(std::string_view key) {
  std::string wanted;
  for (char c : TrimSpacesView(key)) {
    wanted.push_back(c == '_' ? ' '
                              : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  for (const ManagedKey& row : ManagedKeys()) {
    if (row.written_key == wanted) return &row;
  }
  return nullptr;
}

}  // namespace varnholt::tool
