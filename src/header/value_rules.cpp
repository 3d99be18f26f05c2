/*
 * Decides whether a value given for a managed key may be stored and names the first rule it
 * breaks. A few keys, recognised by their test_text, have rules of their own; other values are
 * judged by the row's form or by general limits. CheckListItem applies its list rules and then
 * hands over to CheckText, and CheckReal hands over to CheckWrittenReal. Nothing here keeps state
 * or changes a record.
 */
#include "header/value_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "header/envi_codes.h"
#include "platform/ascii_case.h"

namespace varnholt {
namespace {

bool IsRow(const ManagedKey& row, std::string_view test_text) {
  return row.test_text == test_text;
}

bool HasBraceOrControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Without the cast, bytes of UTF-8 text above 0x7F would be negative where char is signed and
    // count as control characters.
    return c == '{' || c == '}' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

}  // namespace

ValueRule CheckText(const ManagedKey& row, std::string_view text) {
  if (HasBraceOrControl(text)) return ValueRule::kBraceOrControl;
  if (IsRow(row, "interleave") && !FindInterleave(text)) return ValueRule::kNotInterleave;
  return ValueRule::kOk;
}

ValueRule CheckListItem(const ManagedKey& row, std::string_view item) {
  if (item.empty()) return ValueRule::kEmptyItem;
  if (item.find(',') != std::string_view::npos) return ValueRule::kCommaInItem;
  return CheckText(row, item);
}

ValueRule CheckNumber(const ManagedKey& row, std::int64_t value) {
  if (IsRow(row, "data_type")) {
    return FindDataType(value) != nullptr ? ValueRule::kOk : ValueRule::kNotDataType;
  }
  if (IsRow(row, "byte_order"))
    return IsByteOrder(value) ? ValueRule::kOk : ValueRule::kNotByteOrder;
  // Keys with a code list have returned by now. For the rest, 256 is out of range in a byte list
  // but passes for an integer key.
  const std::int64_t high = row.form == ValueForm::kByte || row.form == ValueForm::kByteList
                                ? 255
                                : std::numeric_limits<std::int32_t>::max();
  return value >= 0 && value <= high ? ValueRule::kOk : ValueRule::kOutOfRange;
}

std::string AcceptedNumbers(const ManagedKey& row) {
  if (IsRow(row, "data_type")) return "an ENVI data type code (" + DataTypeCodes(false) + ")";
  if (IsRow(row, "byte_order")) return ByteOrderChoices();
  return row.form == ValueForm::kByte || row.form == ValueForm::kByteList
             ? "whole numbers from 0 to 255"
             : "a whole number from 0 to 2147483647";
}

ValueRule CheckReal(const ManagedKey& row, double value) {
  // Refused whatever the number, 1 included, before finiteness is looked at.
  if (IsRow(row, "reflectance_scale_factor")) return ValueRule::kScaleFactor;
  return CheckWrittenReal(value);
}

ValueRule CheckWrittenReal(double value) {
  return std::isfinite(value) ? ValueRule::kOk : ValueRule::kNotFinite;
}

std::string StoredText(const ManagedKey& row, std::string_view text) {
  return IsRow(row, "interleave") ? AsciiLowered(text) : std::string(text);
}

}  // namespace varnholt
