#ifndef VARNHOLT_TOOLS_RECORD_VALUES_H
#define VARNHOLT_TOOLS_RECORD_VALUES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "header/managed_keys.h"
#include "varnholt/image_header_info.h"

namespace varnholt::tool {

// What kind of value a managed key holds in the record: its row's form,
// braced or not.
enum class FieldKind { kText, kInteger, kByte, kReal, kTextList, kRealList, kByteList };

FieldKind KindOf(const ManagedKey& row);

// The record's member of a row, the one its kind says (KindOf).
std::string& TextField(const ManagedKey& row, ST_ImageHeaderInfo& record);
std::int32_t& IntegerField(const ManagedKey& row, ST_ImageHeaderInfo& record);
std::uint8_t& ByteField(const ManagedKey& row, ST_ImageHeaderInfo& record);
double& RealField(const ManagedKey& row, ST_ImageHeaderInfo& record);
std::vector<std::string>& TextListField(const ManagedKey& row, ST_ImageHeaderInfo& record);
std::vector<double>& RealListField(const ManagedKey& row, ST_ImageHeaderInfo& record);
std::vector<std::uint8_t>& ByteListField(const ManagedKey& row, ST_ImageHeaderInfo& record);

// The row a user means by `key`: letter case ignored, "_" taken for a blank
// ("Band_Names" is band names). Null when none.
const ManagedKey* FindRowByName(std::string_view key);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_RECORD_VALUES_H
