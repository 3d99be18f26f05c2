#ifndef VARNHOLT_TOOLS_ENVI_CODES_H
#define VARNHOLT_TOOLS_ENVI_CODES_H

#include <cstdint>
#include <string>

namespace varnholt::tool {

// True for every code ENVI defines, the complex ones (6, 9) included; the
// library converts all but those two (spectral/sample_conversion.h).
bool IsEnviDataType(std::int32_t data_type);
bool IsComplexDataType(std::int32_t data_type);

// Bytes one sample of `data_type` takes in a data file: the library's width
// for the codes it converts, two floats for a complex sample; 0 for a code
// ENVI does not define.
std::int32_t StoredSampleWidth(std::int32_t data_type);

// "4 (32-bit float)"; "7 (unknown)" for a code ENVI does not define.
std::string DataTypeText(std::int32_t data_type);
// "32-bit float"
std::string DataTypeName(std::int32_t data_type);

// "0 (little endian)", "1 (big endian)"; "7 (unknown)" otherwise.
std::string ByteOrderText(std::uint8_t byte_order);
// "little endian" or "big endian"; samples of any other byte order are read
// as little endian.
std::string ByteOrderName(std::uint8_t byte_order);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_ENVI_CODES_H
