#ifndef VARNHOLT_SRC_HEADER_NUMBER_FORMS_H
#define VARNHOLT_SRC_HEADER_NUMBER_FORMS_H

// The two text forms of numbers in written header lines. Both are
// locale-independent: a header written under a German locale still uses ".".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnholt {

// Decimal form: the digits with a leading "-" when negative, no padding and
// no grouping ("-1", "255").
void AppendDecimalForm(std::string& out, std::int32_t value);
std::string DecimalForm(std::int32_t value);
// Writes the decimal form at `out`, which has room for kMaxDecimalForm
// characters; returns the end.
constexpr std::size_t kMaxDecimalForm = 11;  // "-2147483648"
char* WriteDecimalForm(char* out, std::int32_t value);

// Ten-digit general form: the value rounded to ten significant digits; fixed
// notation when the rounded value lies in 0.1 <= |x| < 10^10, else
// "d.ddddddddde+XXX" with a three-digit exponent. Trailing zeros after the
// point go, the point stays: 1.0 -> "1.", 0.05 -> "5.e-002", 0 -> "0.",
// 1234567890.0 -> "1234567890" (ten digits leave no room for a point).
// Non-finite values give "inf", "-inf" and "nan", which the reader parses.
void AppendGeneralForm(std::string& out, double value);
std::string GeneralForm(double value);
// Writes the general form at `out`, which has room for kMaxGeneralForm
// characters; returns the end.
constexpr std::size_t kMaxGeneralForm = 17;  // "-1.234567891e-308"
char* WriteGeneralForm(char* out, double value);

// A number as typed or written, taken strictly: the whole text must be the number,
// with no other characters than an optional sign and the digits (and, for
// reals, a point and an exponent). The header reader is lenient and reads
// "12abc" as 12; a value that is about to be written must mean what it says.
std::optional<std::int64_t> ParseWholeInteger(std::string_view text);
// Finite values only.
std::optional<double> ParseWholeReal(std::string_view text);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_HEADER_NUMBER_FORMS_H
