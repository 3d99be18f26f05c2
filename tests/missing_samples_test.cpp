/*
 * Tests, through one table, which samples count as missing for a declared ignore value and a
 * stored data type. Each row builds a MissingSamples from those two and calls it with one sample.
 */
#include "spectral/missing_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace varnholt {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A declared value that an integer type cannot hold matches nothing: 1.5 is neither 1 nor 2 as
// int16, and -1 does not wrap to 65535 as uint16. A NaN sample is missing even with nothing
// declared.
TEST(MissingSamples, TheIgnoreValueIsComparedAsEachStoredTypeHoldsIt) {
  struct Case {
    const char* what;
    std::int32_t data_type;
    std::optional<double> declared;
    double sample;  // as the library converts the stored sample
    bool missing;
  };
  // -1.23e34 has no exact float32 form; narrowed and widened again it is about
  // -1.2300000156674078e+34. Float32 data has to match that value, and the float64 rows accept it
  // beside the exact one.
  const double float32_of_declared = static_cast<double>(static_cast<float>(-1.23e34));
  const Case cases[] = {
      {"uint8 255", 1, 255.0, 255.0, true},
      {"uint8 other", 1, 255.0, 254.0, false},
      {"int16 -9999", 2, -9999.0, -9999.0, true},
      {"int16 1.5 marks nothing", 2, 1.5, 1.0, false},
      {"int16 1.5 marks nothing, not 2", 2, 1.5, 2.0, false},
      {"uint16 -1 marks nothing", 12, -1.0, 65535.0, false},
      {"int32", 3, -2147483648.0, -2147483648.0, true},
      {"uint32", 13, 4294967295.0, 4294967295.0, true},
      {"int64", 14, -9999.0, -9999.0, true},
      {"uint64", 15, 0.0, 0.0, true},
      {"float32 -1.23e34 as stored", 4, -1.23e34, float32_of_declared, true},
      {"float32 neighbour", 4, -1.23e34,
       static_cast<double>(std::nextafter(static_cast<float>(-1.23e34), 0.0f)), false},
      {"float32 beyond its range marks nothing", 4, -1e40, -INFINITY, false},
      {"float64 exact", 5, -1.23e34, -1.23e34, true},
      {"float64 holding the float32 value", 5, -1.23e34, -1.2300000156674078e+34, true},
      {"float64 far from it", 5, -1.23e34, -1.2e34, false},
      {"float64 that vanishes in float32", 5, 1e-50, 0.0, false},
      {"float64 beyond float32", 5, 1e300, std::nextafter(1e300, 2e300), false},
      {"float64 0 declared", 5, 0.0, 0.0, true},
      {"NaN sample", 4, std::nullopt, kNaN, true},
      {"no value declared", 4, std::nullopt, -1.23e34, false},
      {"NaN declared", 5, kNaN, 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MissingSamples(c.declared, c.data_type)(c.sample), c.missing);
  }
}

}  // namespace
}  // namespace varnholt
