#ifndef VARNHOLT_TOOLS_NUMBER_TEXT_H
#define VARNHOLT_TOOLS_NUMBER_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

#include "header/number_forms.h"  // ParseWholeInteger, ParseWholeReal

namespace varnholt::tool {

// The shortest text that reads back as the same double ("400", "0.45",
// "1e-05"); "nan", "inf" and "-inf" for the values that have no digits.
std::string FormatNumber(double value);

// A sample value as its data type holds it: a 32-bit float in the shortest
// text of the float (0.1f gives "0.1", not the widened double's digits).
std::string FormatSample(double value, std::int32_t data_type);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_NUMBER_TEXT_H
