/*
 * Pins down the exact text that DecimalForm and GeneralForm produce for integers and doubles. Most
 * tests are tables of a value and its expected text, with the GeneralForm tables run through
 * ExpectGeneralForms. Others feed the text back through ParseReal, or switch the process locale to
 * show that it has no influence.
 */
#include "header/number_forms.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "header/header_text.h"

namespace varnholt {
namespace {

TEST(NumberForms, DecimalFormIsPlainSignedDigits) {
  const struct {
    std::int32_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {-1, "-1"},
      {650, "650"},
      {std::numeric_limits<std::int32_t>::max(), "2147483647"},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DecimalForm(c.value), c.text);
  }
  std::string out = "bytes: ";
  // std::uint8_t is usually a character type, so this catches a byte appended as a character
  // instead of as "255"; it also shows that the text already in `out` stays.
  AppendDecimalForm(out, std::uint8_t{255});
  EXPECT_EQ(out, "bytes: 255");
}

struct GeneralCase {
  double value;
  const char* text;
};

// Takes a pointer range so that tables of different lengths can share it; the trace names the row
// that failed.
void ExpectGeneralForms(const GeneralCase* begin, const GeneralCase* end) {
  for (const GeneralCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->text);
    EXPECT_EQ(GeneralForm(c->value), c->text);
  }
}

// Trailing zeros go but the point stays, as in "650.", except where ten integer digits fill the
// precision, as in "1234567890". Negative zero loses its sign.
TEST(NumberForms, GeneralFormOfEverydayValues) {
  const GeneralCase cases[] = {
      {1.0, "1."},
      {0.45, "0.45"},
      {450.5, "450.5"},
      {10000.0, "10000."},
      {1234567890.0, "1234567890"},
      {0.05, "5.e-002"},
      {12345678901.0, "1.23456789e+010"},
      {-2.5, "-2.5"},
      {650.0, "650."},
      {832.5, "832.5"},
      {0.0001, "1.e-004"},
      {0.0, "0."},
      {-0.0, "0."},
  };
  ExpectGeneralForms(std::begin(cases), std::end(cases));
}

// The notation depends on the exponent after rounding: 0.099999999996 rounds up to 0.1 and stays
// fixed, while 0.099999999994 keeps exponent -2 and becomes "9.999999999e-002".
TEST(NumberForms, GeneralFormChoosesNotationFromTheRoundedExponent) {
  const GeneralCase cases[] = {
      // Rounding to ten digits carries into the next power of ten.
      {9.9999999996, "10."},
      {9.9999999994, "9.999999999"},
      {0.099999999996, "0.1"},
      {0.099999999994, "9.999999999e-002"},
      {9999999999.6, "1.e+010"},
      {9999999999.4, "9999999999"},
      {-9999999999.6, "-1.e+010"},
      // The two ends of fixed notation.
      {0.1, "0.1"},
      {0.123456789012, "0.123456789"},
      {1e9, "1000000000"},
      {1e10, "1.e+010"},
      // Ten significant digits, correctly rounded.
      {123456.7890123, "123456.789"},
      {2.0 / 3.0, "0.6666666667"},
      {-1.0 / 3.0, "-0.3333333333"},
      // Exponents of every width, and the extremes of a double.
      {1e-5, "1.e-005"},
      {-1.5e-12, "-1.5e-012"},
      {1e100, "1.e+100"},
      {-1.23e34, "-1.23e+034"},
      {std::numeric_limits<double>::max(), "1.797693135e+308"},
      {std::numeric_limits<double>::denorm_min(), "4.940656458e-324"},
  };
  ExpectGeneralForms(std::begin(cases), std::end(cases));
}

// 12345678905.0 is an exact half: after the ten digits 1234567890 comes a 5, the even 0 stays, and
// as a trailing zero it is then dropped.
TEST(NumberForms, GeneralFormRoundsNearHalvesByTheExactBinaryValue) {
  // Within a hair of half a unit in the tenth digit the decimal text misleads:
  // 1.0000000005 is stored a little above the half, 0.10000000005 a little
  // below, and an exact half goes to the even digit.
  const GeneralCase cases[] = {
      {1.0000000005, "1.000000001"},      {0.10000000005, "0.1"},
      {123.45678905, "123.456789"},       {-4.0000000005, "-4.000000001"},
      {1234567890.5, "1234567890"},       {1234567891.5, "1234567892"},
      {12345678905.0, "1.23456789e+010"}, {0.012345678905, "1.234567891e-002"},
  };
  ExpectGeneralForms(std::begin(cases), std::end(cases));
}

TEST(NumberForms, NonFiniteValuesAreWrittenAsTheReaderReadsThem) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(GeneralForm(inf), "inf");
  EXPECT_EQ(GeneralForm(-inf), "-inf");
  EXPECT_EQ(GeneralForm(std::numeric_limits<double>::quiet_NaN()), "nan");
  EXPECT_EQ(ParseReal(GeneralForm(inf)), inf);
  EXPECT_EQ(ParseReal(GeneralForm(-inf)), -inf);
  // NaN is unequal to itself, so EXPECT_EQ could not check this one.
  EXPECT_TRUE(std::isnan(ParseReal(GeneralForm(std::numeric_limits<double>::quiet_NaN()))));
}

// Compares texts, not doubles: 1.0 / 3.0 is cut to ten digits and does not come back as the same
// double, but writing it again has to give the same text.
TEST(NumberForms, GeneralFormReadsBackToTheSameTenDigits) {
  const double values[] = {0.45, 1.0 / 3.0, 6.02214076e23, 1e-300, 2151.123456789, -0.1};
  for (double value : values) {
    const std::string text = GeneralForm(value);
    SCOPED_TRACE(text);
    EXPECT_EQ(GeneralForm(ParseReal(text)), text);
  }
}

TEST(NumberForms, GeneralFormIgnoresTheProcessLocale) {
  // Copied into a string because a later setlocale call may overwrite the buffer it returns.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_ALL, "de_DE.utf8") == nullptr) {
    GTEST_SKIP() << "no German locale installed (it writes a decimal comma)";
  }
  const std::string written = GeneralForm(832.5) + " " + GeneralForm(0.05);
  // Restored before the check; the skip above needs no restore, as a failed setlocale changes
  // nothing.
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(written, "832.5 5.e-002");
}

}  // namespace
}  // namespace varnholt
