/*
 * Looks up data type and byte order codes and turns them into names, widths and display text. One
 * table decides which data type codes are defined: the yes-or-no check and the naming share a
 * single search over it, while widths come from the library's SampleWidth, with the complex codes
 * handled here.
 */
#include "envi_codes.h"

#include <array>
#include <string_view>

#include "spectral/sample_conversion.h"

namespace varnholt::tool {
namespace {

struct NamedType {
  std::int32_t code;
  std::string_view name;
};

// The size must equal the number of rows, because unfilled rows would be zeroed and code 0 would
// then count as defined. The codes have gaps, so the table is searched, not indexed.
constexpr std::array<NamedType, 11> kNames = {{
    {1, "8-bit unsigned integer"},
    {2, "16-bit signed integer"},
    {3, "32-bit signed integer"},
    {4, "32-bit float"},
    {5, "64-bit float"},
    {6, "complex 2 x 32-bit float"},
    {9, "complex 2 x 64-bit float"},
    {12, "16-bit unsigned integer"},
    {13, "32-bit unsigned integer"},
    {14, "64-bit signed integer"},
    {15, "64-bit unsigned integer"},
}};

constexpr std::int32_t kComplexFloat = 6;
constexpr std::int32_t kComplexDouble = 9;
constexpr std::int32_t kFloat = 4;
constexpr std::int32_t kDouble = 5;

const NamedType* Find(std::int32_t code) {
  for (const NamedType& type : kNames) {
    if (type.code == code) return &type;
  }
  return nullptr;
}

}  // namespace

bool IsEnviDataType(std::int32_t data_type) {
  return Find(data_type) != nullptr;
}

bool IsComplexDataType(std::int32_t data_type) {
  return data_type == kComplexFloat || data_type == kComplexDouble;
}

// A complex sample is a pair of reals: code 6 takes 2 * 4 = 8 bytes, code 9 takes 2 * 8 = 16.
std::int32_t StoredSampleWidth(std::int32_t data_type) {
  if (data_type == kComplexFloat) return 2 * SampleWidth(kFloat);
  if (data_type == kComplexDouble) return 2 * SampleWidth(kDouble);
  return SampleWidth(data_type);
}

std::string DataTypeName(std::int32_t data_type) {
  const auto* type = Find(data_type);
  return type == nullptr ? "unknown" : std::string(type->name);
}

std::string DataTypeText(std::int32_t data_type) {
  return std::to_string(data_type) + " (" + DataTypeName(data_type) + ")";
}

std::string ByteOrderName(std::uint8_t byte_order) {
  return byte_order == 1 ? "big endian" : "little endian";
}

std::string ByteOrderText(std::uint8_t byte_order) {
  // The range is checked first because ByteOrderName calls every value but 1 little endian, which
  // would give "7 (little endian)".
  const std::string name = byte_order <= 1 ? ByteOrderName(byte_order) : "unknown";
  return std::to_string(byte_order) + " (" + name + ")";
}

}  // namespace varnholt::tool
