// The header's number parsing against the C library it stands in for:
// ParseReal must give what strtod gives in the "C" locale, and ParseInteger
// what atol gives on a platform whose long has 32 bits (strtoll, saturated to
// that range), for any text. Numbers in header lines never hold a NUL byte,
// so the input is cut at the first one.

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "fuzz_support.h"
#include "header/header_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  const std::string text(
      varnholt::fuzz::AsText(data, size).substr(0, varnholt::fuzz::AsText(data, size).find('\0')));

  const double expected_real = strtod_l(text.c_str(), nullptr, c_locale);
  const double real = varnholt::ParseReal(text);
  FUZZ_CHECK((std::isnan(real) && std::isnan(expected_real)) ||
             std::memcmp(&real, &expected_real, sizeof real) == 0);

  const long long wide = strtoll_l(text.c_str(), nullptr, 10, c_locale);
  const auto expected_integer = static_cast<std::int32_t>(std::clamp<long long>(
      wide, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  FUZZ_CHECK(varnholt::ParseInteger(text) == expected_integer);
  return 0;
}
