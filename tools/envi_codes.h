#ifndef VARNHOLT_TOOLS_ENVI_CODES_H
#define VARNHOLT_TOOLS_ENVI_CODES_H

#include <cstdint>
#include <string>

namespace varnholt::tool {

// Width in bytes of one sample of an ENVI data type that CSLISpectral
// converts (1, 2, 3, 4, 5, 12, 13, 14, 15); 0 for every other code.
int SampleWidth(std::int32_t data_type);

// True for every code ENVI defines, the complex ones included.
bool IsEnviDataType(std::int32_t data_type);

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
