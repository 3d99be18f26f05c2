// The ten-digit general form of written header numbers against printf: for
// any double (the input's first eight bytes), AppendGeneralForm must give
// what "%.9e" and "%.*f" give once the notation is chosen from the rounded
// exponent and the zeros after the point are dropped.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "header/number_forms.h"

namespace {

std::string WithoutFractionZeros(std::string text) {
  if (text.find('.') == std::string::npos) return text;
  text.erase(text.find_last_not_of('0') + 1);
  return text;
}

std::string Reference(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0.0) return "0.";
  char scientific[64];
  std::snprintf(scientific, sizeof scientific, "%.9e", value);
  const char* e = std::strchr(scientific, 'e');
  const int exponent = std::atoi(e + 1);
  if (exponent >= -1 && exponent < 10) {
    char fixed[64];
    std::snprintf(fixed, sizeof fixed, "%.*f", 9 - exponent, value);
    return WithoutFractionZeros(fixed);
  }
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "e%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return WithoutFractionZeros(std::string(scientific, static_cast<std::size_t>(e - scientific))) +
         suffix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(double)) return 0;
  double value = 0;
  std::memcpy(&value, data, sizeof value);
  const std::string form = varnholt::GeneralForm(value);
  if (form != Reference(value)) {
    std::fprintf(stderr, "%.17g: general form \"%s\", printf \"%s\"\n", value, form.c_str(),
                 Reference(value).c_str());
    varnholt::fuzz::Fail(__FILE__, __LINE__, "general form differs from printf");
  }
  return 0;
}
