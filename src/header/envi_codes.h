#ifndef VARNHOLT_SRC_HEADER_ENVI_CODES_H
#define VARNHOLT_SRC_HEADER_ENVI_CODES_H

// The values of the three header keys that say how samples are stored:
// "data type" codes, "byte order" values and "interleave" names. The
// reader keeps them as read; whoever interprets them asks here.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnholt {

// --- Data types -------------------------------------------------------------

struct DataType {
  std::int32_t code;
  // Bytes of one sample in a data file; a complex sample holds both parts.
  std::int32_t width;
  std::string_view name;  // "32-bit float"
  // numpy's kind and width ("f4"); with "<" or ">" before it, a dtype.
  std::string_view numpy;
  // The library turns its samples into doubles (all but the complex ones;
  // spectral/sample_conversion.h holds the conversions).
  bool converted;
};

// Every code ENVI defines, in code order. 7 and 8 are unused, 10 and 11
// never were.
inline constexpr std::array<DataType, 11> kDataTypes = {{
    {1, 1, "8-bit unsigned integer", "u1", true},
    {2, 2, "16-bit signed integer", "i2", true},
    {3, 4, "32-bit signed integer", "i4", true},
    {4, 4, "32-bit float", "f4", true},
    {5, 8, "64-bit float", "f8", true},
    {6, 8, "complex 2 x 32-bit float", "c8", false},
    {9, 16, "complex 2 x 64-bit float", "c16", false},
    {12, 2, "16-bit unsigned integer", "u2", true},
    {13, 4, "32-bit unsigned integer", "u4", true},
    {14, 8, "64-bit signed integer", "i8", true},
    {15, 8, "64-bit unsigned integer", "u8", true},
}};

// The row of `code`; null for a code ENVI does not define.
constexpr const DataType* FindDataType(std::int64_t code) {
  for (const DataType& type : kDataTypes) {
    if (type.code == code) return &type;
  }
  return nullptr;
}

// "4 (32-bit float)"; "7 (unknown)" for a code ENVI does not define.
std::string DataTypeText(std::int64_t code);

// The codes, runs of neighbours joined: "1-6, 9, 12-15" for all of them,
// "1-5, 12-15" for those the library converts (`converted_only`).
std::string DataTypeCodes(bool converted_only);

// --- Byte orders ------------------------------------------------------------

// ENVI's byte order: 0 least significant byte first, 1 most significant
// byte first. Samples of any other value are read as 0; only the two are
// ever written.
inline constexpr std::uint8_t kLittleEndian = 0;
inline constexpr std::uint8_t kBigEndian = 1;

constexpr bool IsByteOrder(std::int64_t value) {
  return value == kLittleEndian || value == kBigEndian;
}
// Whether samples of `byte_order` are read most significant byte first.
constexpr bool IsBigEndian(std::uint8_t byte_order) {
  return byte_order == kBigEndian;
}

// "little endian" or "big endian", as samples of `byte_order` are read.
std::string_view ByteOrderName(std::uint8_t byte_order);
// "0 (little endian)", "1 (big endian)"; "7 (unknown)" otherwise.
std::string ByteOrderText(std::uint8_t byte_order);
// "0 (little endian) or 1 (big endian)": what a byte order must be.
std::string ByteOrderChoices();

// The numpy dtype of samples of `code` in `byte_order` ("<f4", ">i2"), as
// the library reads them; empty for a code ENVI does not define.
std::string NumpyType(std::int64_t code, std::uint8_t byte_order);

// --- Interleaves ------------------------------------------------------------

// Where the bands of a pixel lie: band after band (bsq), line by line
// (bil) or pixel by pixel (bip).
enum class Interleave { kBsq, kBil, kBip };

// "bsq", "bil" or "bip".
std::string_view InterleaveName(Interleave interleave);
// The interleave `name` names, "bsq", "bil" or "bip" in any letter case
// (nothing around it); nothing for any other text.
std::optional<Interleave> FindInterleave(std::string_view name);
// "bsq, bil or bip": what an interleave must be.
std::string InterleaveChoices();

}  // namespace varnholt

#endif  // VARNHOLT_SRC_HEADER_ENVI_CODES_H
