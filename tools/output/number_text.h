#ifndef VARNHOLT_TOOLS_NUMBER_TEXT_H
#define VARNHOLT_TOOLS_NUMBER_TEXT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnholt::tool {

// The shortest text that reads back as the same double ("400", "0.45",
// "1e-05"); "nan", "inf" and "-inf" for the values that have no digits.
std::string FormatNumber(double value);

// A sample value as its data type holds it: a 32-bit float in the shortest
// text of the float (0.1f gives "0.1", not the widened double's digits).
std::string FormatSample(double value, std::int32_t data_type);

// What the user typed, taken strictly: the whole text must be the number,
// with no other characters than an optional sign and the digits (and, for
// reals, a point and an exponent). The header reader is lenient and reads
// "12abc" as 12; a value that is about to be written must mean what it says.
std::optional<std::int64_t> ParseWholeInteger(std::string_view text);
// Finite values only.
std::optional<double> ParseWholeReal(std::string_view text);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_NUMBER_TEXT_H
