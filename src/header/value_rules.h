#ifndef VARNHOLT_SRC_HEADER_VALUE_RULES_H
#define VARNHOLT_SRC_HEADER_VALUE_RULES_H

// What a value given by a user must be before it is merged into a header.
// The writer composes whatever the record holds, as the reader read it; a
// value that someone is about to write must also read back as given and mean
// what the key means. The faces that take values from users (the command's
// `set`, Python's update_header) check with these rules and phrase the
// refusal themselves.

#include <cstdint>
#include <string>
#include <string_view>

#include "header/managed_keys.h"

namespace varnholt {

enum class ValueRule : std::uint8_t {
  kOk,
  kBraceOrControl,  // "{", "}" or a control character would end or break the entry
  kNotInterleave,   // interleave other than bsq, bil or bip (any letter case)
  kEmptyItem,       // a name list item that is empty
  kCommaInItem,     // a name list item holding a comma, which splits it on reading
  kOutOfRange,      // a count outside 0 to 2147483647, a byte outside 0 to 255
  kNotDataType,     // not an ENVI data type code (envi_codes.h)
  kNotByteOrder,    // byte order other than 0 or 1
  kNotFinite,       // NaN or an infinity
  kScaleFactor,     // the reflectance scale factor: every rewritten header declares 1
};

// A text value of `row` (kText or kBracedText), or one item of a name list.
ValueRule CheckText(const ManagedKey& row, std::string_view text);
ValueRule CheckListItem(const ManagedKey& row, std::string_view item);
// An integer or byte value of `row` (kInteger, kByte, an item of kByteList).
ValueRule CheckNumber(const ManagedKey& row, std::int64_t value);
// What CheckNumber accepts for `row`, worded for a message: the data type
// codes, the byte orders, or the range of the row's form.
std::string AcceptedNumbers(const ManagedKey& row);
// A real value of `row` (kReal, an item of kRealList).
ValueRule CheckReal(const ManagedKey& row, double value);
// A number written into a header as a real (a wavelength, fwhm or bbl
// value, a scale factor): finite, since no reader takes "nan" or "inf" for
// a number; every writer of the library refuses others.
ValueRule CheckWrittenReal(double value);

// The text as it is stored once it passed CheckText: interleave in lower
// case, as readers compare it.
std::string StoredText(const ManagedKey& row, std::string_view text);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_HEADER_VALUE_RULES_H
