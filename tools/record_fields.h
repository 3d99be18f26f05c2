#ifndef VARNHOLT_TOOLS_RECORD_FIELDS_H
#define VARNHOLT_TOOLS_RECORD_FIELDS_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "varnholt/image_header_info.h"

namespace varnholt::tool {

using FieldMember =
    std::variant<std::string ST_ImageHeaderInfo::*, std::int32_t ST_ImageHeaderInfo::*,
                 std::uint8_t ST_ImageHeaderInfo::*, double ST_ImageHeaderInfo::*,
                 std::vector<std::string> ST_ImageHeaderInfo::*,
                 std::vector<double> ST_ImageHeaderInfo::*,
                 std::vector<std::uint8_t> ST_ImageHeaderInfo::*>;

// One value of ST_ImageHeaderInfo as the command shows and edits it.
struct RecordField {
  std::string_view key;        // as an ENVI header spells it: "band names"
  std::string_view json_name;  // the record's member name: "band_names"
  FieldMember member;
};

// The sixteen header values of the record, in the order ENVI headers
// usually list them.
const std::array<RecordField, 16>& RecordFields();

// The field a user means by `key`: letter case ignored, "_" taken for a
// blank, blanks around it ignored ("Band_Names" is band names). Null when
// none.
const RecordField* FindRecordField(std::string_view key);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_RECORD_FIELDS_H
