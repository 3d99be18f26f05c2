/*
 * Ties the ENVI code lookups to the texts and type strings derived from them, and cross-checks the
 * data types against the sample conversions, so that a code added on one side alone fails here.
 */
#include "header/envi_codes.h"

#include <gtest/gtest.h>

#include "platform/ascii_case.h"
#include "spectral/sample_conversion.h"

namespace varnholt {
namespace {

TEST(EnviCodes, DataTypesAgreeWithTheConversions) {
  // The range passes both ends of the known codes and takes in the gaps, such as 7 and 10, so both
  // lookups must also agree on what they reject.
  for (std::int32_t code = -1; code <= 16; ++code) {
    SCOPED_TRACE(code);
    const DataType* type = FindDataType(code);
    const bool converted = type != nullptr && type->converted;
    EXPECT_EQ(FindSampleFormat(code) != nullptr, converted);
    if (converted) {
      EXPECT_EQ(SampleWidth(code), type->width);
    }
  }
  EXPECT_EQ(DataTypeCodes(false), "1-6, 9, 12-15");
  EXPECT_EQ(DataTypeCodes(true), "1-5, 12-15");
  EXPECT_EQ(DataTypeText(4), "4 (32-bit float)");
  EXPECT_EQ(DataTypeText(7), "7 (unknown)");
  EXPECT_EQ(FindDataType(std::int64_t{1} << 40), nullptr);
}

TEST(EnviCodes, ByteOrdersReadAnythingButOneAsLittleEndian) {
  EXPECT_EQ(ByteOrderText(0), "0 (little endian)");
  EXPECT_EQ(ByteOrderText(1), "1 (big endian)");
  EXPECT_EQ(ByteOrderText(7), "7 (unknown)");
  EXPECT_EQ(NumpyType(2, 1), ">i2");
  // Byte order 7 is reported as unknown by ByteOrderText, yet still gives the little-endian "<"
  // here.
  EXPECT_EQ(NumpyType(4, 7), "<f4");
  EXPECT_EQ(NumpyType(9, 0), "<c16");
  EXPECT_EQ(NumpyType(7, 0), "");
}

TEST(EnviCodes, InterleavesAreTheThreeNamesInAnyAsciiCase) {
  const struct {
    const char* name;
    std::optional<Interleave> interleave;
  } cases[] = {
      {"bsq", Interleave::kBsq}, {"BIL", Interleave::kBil}, {"Bip", Interleave::kBip},
      {" bsq", std::nullopt},    {"bsq\t", std::nullopt},   {"", std::nullopt},
      {"bs", std::nullopt},      {"bipx", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Blanks are not trimmed: " bsq" matches nothing, so a caller has to strip the value first.
    EXPECT_EQ(FindInterleave(c.name), c.interleave);
    if (c.interleave) {
      EXPECT_EQ(InterleaveName(*c.interleave), AsciiLowered(c.name));
    }
  }
}

}  // namespace
}  // namespace varnholt
