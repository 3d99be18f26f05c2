#include "envi_codes.h"

#include <array>
#include <string_view>

namespace varnholt::tool {
namespace {

struct DataType {
  std::int32_t code;
  int width;  // 0: not converted by the library
  std::string_view name;
};

constexpr std::array<DataType, 11> kDataTypes = {{
    {1, 1, "8-bit unsigned integer"},
    {2, 2, "16-bit signed integer"},
    {3, 4, "32-bit signed integer"},
    {4, 4, "32-bit float"},
    {5, 8, "64-bit float"},
    {6, 0, "complex 2 x 32-bit float"},
    {9, 0, "complex 2 x 64-bit float"},
    {12, 2, "16-bit unsigned integer"},
    {13, 4, "32-bit unsigned integer"},
    {14, 8, "64-bit signed integer"},
    {15, 8, "64-bit unsigned integer"},
}};

const DataType* Find(std::int32_t code) {
  for (const DataType& type : kDataTypes) {
    if (type.code == code) return &type;
  }
  return nullptr;
}

}  // namespace

int SampleWidth(std::int32_t data_type) {
  const DataType* type = Find(data_type);
  return type == nullptr ? 0 : type->width;
}

bool IsEnviDataType(std::int32_t data_type) {
  return Find(data_type) != nullptr;
}

std::string DataTypeName(std::int32_t data_type) {
  const DataType* type = Find(data_type);
  return type == nullptr ? "unknown" : std::string(type->name);
}

std::string DataTypeText(std::int32_t data_type) {
  return std::to_string(data_type) + " (" + DataTypeName(data_type) + ")";
}

std::string ByteOrderName(std::uint8_t byte_order) {
  return byte_order == 1 ? "big endian" : "little endian";
}

std::string ByteOrderText(std::uint8_t byte_order) {
  const std::string name = byte_order <= 1 ? ByteOrderName(byte_order) : "unknown";
  return std::to_string(byte_order) + " (" + name + ")";
}

}  // namespace varnholt::tool
