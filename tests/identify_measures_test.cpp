// The measures of identification: closed forms, accuracy against long
// double arithmetic, the missing-sample rule, continuum removal, ranges.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "identify/measures.h"
#include "identify/wavelength_range.h"

namespace varnholt {
namespace {

// NaN marks a missing sample in these tests. It compares unequal even to itself, so results that
// should be missing are checked with std::isnan.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The reference angle for the accuracy test. Both spectra are scaled to unit length; at angle t
// the difference u - v then has length 2 sin(t/2) and the sum u + v has length 2 cos(t/2), so
// twice the atan2 of the two lengths is t. The spectra must be equally long, hold no NaN and not
// be all zero, since the scaling divides by their lengths.
long double LongAngle(const std::vector<double>& a, const std::vector<double>& b) {
  long double aa = 0, bb = 0, dd = 0, ss = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The cast makes the product itself long double. Without it the product would be rounded to
    // double before it is added.
    aa += static_cast<long double>(a[i]) * a[i];
    bb += static_cast<long double>(b[i]) * b[i];
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const long double u = a[i] / sqrtl(aa), v = b[i] / sqrtl(bb);
    // A small angle survives here as a small difference: at 1e-8 rad the root of dd is about 1e-8,
    // whereas 1 - cos is about 5e-17, too little for a double near 1 to show.
    dd += (u - v) * (u - v);
    ss += (u + v) * (u + v);
  }
  return 2 * atan2l(sqrtl(dd), sqrtl(ss));
}

TEST(SpectralAngle, ClosedForms) {
  const std::vector<double> x = {1, 0, 0, 0}, y = {0, 1, 0, 0}, d = {1, 1, 0, 0};
  const std::vector<double> minus = {-1, 0, 0, 0}, scaled = {7, 0, 0, 0};
  EXPECT_DOUBLE_EQ(SpectralAngle(x.data(), y.data(), 4).value, M_PI / 2);
  EXPECT_DOUBLE_EQ(SpectralAngle(x.data(), d.data(), 4).value, M_PI / 4);
  EXPECT_DOUBLE_EQ(SpectralAngle(x.data(), minus.data(), 4).value, M_PI);
  // Both vectors point the same way and differ in length alone, so the angle must be exactly 0,
  // not merely close to it.
  EXPECT_EQ(SpectralAngle(x.data(), scaled.data(), 4).value, 0.0);
}

// acos of the rounded cosine gives 0 or about 1.5e-8 for an angle of 1e-8:
// its error is near 1e-8 rad whatever the angle. The form used stays within
// about 1e-16 rad of long double arithmetic on the same doubles.
TEST(SpectralAngle, NearlyParallelPairsMatchLongDouble) {
  // The fixed seed repeats the same draws from run to run, so a failure can be reproduced. Samples
  // start at 0.05, which keeps both spectra away from zero length.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> value(0.05, 1.0), direction(-1.0, 1.0);
  double worst = 0, worst_acos = 0;
  for (double size : {1e-3, 1e-5, 1e-7, 1e-9, 1e-11}) {
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<double> a(224), b(224);
      for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = value(random);
        // Each sample moves by at most the fraction `size` of itself, so the angle between a and b
        // is of the order of `size`.
        b[i] = a[i] * (1 + size * direction(random));
      }
      const long double exact = LongAngle(a, b);
      const double got = SpectralAngle(a.data(), b.data(), a.size()).value;
      worst = std::max(worst, static_cast<double>(fabsl(got - exact)));
      double dot = 0, aa = 0, bb = 0;
      for (std::size_t i = 0; i < a.size(); ++i)
        dot += a[i] * b[i], aa += a[i] * a[i], bb += b[i] * b[i];
      // Rounding can lift the quotient just above 1, where acos returns NaN; the cap at 1.0
      // prevents that.
      const double bare = std::acos(std::min(1.0, dot / std::sqrt(aa * bb)));
      worst_acos = std::max(worst_acos, static_cast<double>(fabsl(bare - exact)));
    }
  }
  std::cout << "nearly parallel spectra (angles 1e-3 to 1e-11), largest error against long "
               "double: "
            << worst << " rad; bare acos " << worst_acos << " rad\n";
  // The second bound guards the test itself: if the bare acos were accurate on these pairs too,
  // they would be too easy to tell the two forms apart.
  EXPECT_LT(worst, 1e-15);
  EXPECT_GT(worst_acos, 1e-9);
}

TEST(Measures, MissingSamplesArePairwiseAndTooFewGiveNoScore) {
  const std::vector<double> a = {1, 2, 3, 4, kNaN, 6};
  const std::vector<double> b = {2, 4, 6, kNaN, 10, 12};
  // Shared: bands 0, 1, 2 and 5, where b = 2a.
  EXPECT_NEAR(SpectralAngle(a.data(), b.data(), 6).value, 0, 1e-15);
  // Over the shared bands a sums to 12 and b to 24, so both become the shares 1/12, 1/6, 1/4 and
  // 1/2, and the divergence is 0. Using a band that only one of them holds would change the sums
  // and spoil this.
  EXPECT_TRUE(SpectralDivergence(a.data(), b.data(), 6).ok());
  EXPECT_NEAR(SpectralDivergence(a.data(), b.data(), 6).value, 0, 1e-15);
  // The two measures have separate expectations because they accept different input: the angle
  // takes samples of either sign, while the divergence takes logarithms of shares and refuses a
  // negative one.
  struct Case {
    std::vector<double> a, b;
    ScoreProblem angle, divergence;
  };
  const Case cases[] = {
      // Three of six shared: half, enough; two are not.
      {{1, 2, kNaN, kNaN, kNaN, 6}, {1, 2, 3, 4, 5, 6}, ScoreProblem::kNone, ScoreProblem::kNone},
      {{1, 2, kNaN, kNaN, kNaN, kNaN},
       {1, 2, 3, 4, 5, 6},
       ScoreProblem::kTooFewBands,
       ScoreProblem::kTooFewBands},
      {{0, 0, 0}, {1, 2, 3}, ScoreProblem::kZero, ScoreProblem::kZero},
      {{1, -2, 3}, {1, 2, 3}, ScoreProblem::kNone, ScoreProblem::kNegative},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.a));
    EXPECT_EQ(SpectralAngle(c.a.data(), c.b.data(), c.a.size()).problem, c.angle);
    EXPECT_EQ(SpectralDivergence(c.a.data(), c.b.data(), c.a.size()).problem, c.divergence);
  }
}

TEST(SpectralDivergence, ClosedFormAndZeros) {
  // p = (1/4, 3/4, 0), q = (3/4, 1/4, 0): 2 * (1/2) ln 3; the shared zero
  // adds nothing. A zero against a positive sample is infinitely divergent.
  const std::vector<double> a3 = {1, 3, 0}, b3 = {3, 1, 0};
  EXPECT_NEAR(SpectralDivergence(a3.data(), b3.data(), 3).value, std::log(3.0), 1e-15);
  const std::vector<double> c = {1, 3, 1}, d = {3, 1, 0};
  // The third band has the share 1/5 in c and 0 in d, so the logarithm of their ratio has no
  // finite value. The result is infinity, not a refusal.
  EXPECT_TRUE(std::isinf(SpectralDivergence(c.data(), d.data(), 3).value));
}

TEST(RemoveContinuum, HullOverWavelengthInAnyOrder) {
  // A flat continuum of 1 with one absorption at 3; stored out of order.
  const std::vector<double> w = {5, 1, 3, 2, 4};
  const std::vector<double> v = {1, 1, 0.5, 1, 1};
  std::vector<double> out(5);
  // Results stay at the positions of their samples and are not sorted by wavelength: the
  // absorption at wavelength 3 is stored third and comes out third.
  RemoveContinuum(v.data(), w.data(), 5, out.data());
  EXPECT_EQ(out, (std::vector<double>{1, 1, 0.5, 1, 1}));
  // A sloped continuum from (1, 1) to (5, 3); the band at 3 lies at half of
  // the continuum's 2; missing samples stay missing.
  const std::vector<double> sloped = {3, 1, 1, 1.5, kNaN};
  // By wavelength the samples are 1 at 1, 1.5 at 2, 1 at 3 and 3 at 5. The continuum is 1 + (w -
  // 1) / 2, so the sample at 2 lies on it and gives 1, and the one at 3 gives 1 / 2.
  RemoveContinuum(sloped.data(), w.data(), 5, out.data());
  EXPECT_DOUBLE_EQ(out[0], 1);
  EXPECT_DOUBLE_EQ(out[1], 1);
  EXPECT_DOUBLE_EQ(out[2], 0.5);
  EXPECT_DOUBLE_EQ(out[3], 1);
  EXPECT_TRUE(std::isnan(out[4]));
  // A continuum not above 0 has no ratio.
  const std::vector<double> negative = {-1, -1, -2, -1, -1};
  RemoveContinuum(negative.data(), w.data(), 5, out.data());
  for (double value : out) EXPECT_TRUE(std::isnan(value));
}

TEST(WavelengthRange, ParsesAndSelects) {
  // For text that must be refused, low, high and unit are placeholders, since the loop moves on
  // before comparing them.
  struct Case {
    const char* text;
    bool ok;
    double low, high;
    WavelengthUnit unit;
  };
  // A unit written once at the end applies to both limits. It may be repeated, but two different
  // units are refused, as are reversed limits.
  const Case cases[] = {
      {"2.0:2.4", true, 2.0, 2.4, WavelengthUnit::kNone},
      {"2000:2400nm", true, 2000, 2400, WavelengthUnit::kNanometers},
      {"2.0um:2.4um", true, 2.0, 2.4, WavelengthUnit::kMicrometers},
      {" 2 : 2.4 um", true, 2, 2.4, WavelengthUnit::kMicrometers},
      {"2.4:2.0", false, 0, 0, WavelengthUnit::kNone},
      {"2.0-2.4", false, 0, 0, WavelengthUnit::kNone},
      {"a:b", false, 0, 0, WavelengthUnit::kNone},
      {"2nm:2.4um", false, 0, 0, WavelengthUnit::kNone},
      {"2:3 GHz", false, 0, 0, WavelengthUnit::kNone},
      {"", false, 0, 0, WavelengthUnit::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WavelengthRange range;
    std::string problem;
    ASSERT_EQ(ParseWavelengthRange(c.text, range, problem), c.ok) << problem;
    if (!c.ok) {
      EXPECT_FALSE(problem.empty());
      continue;
    }
    EXPECT_EQ(range.low, c.low);
    EXPECT_EQ(range.high, c.high);
    EXPECT_EQ(range.unit, c.unit);
  }
  WavelengthRange range;
  std::string problem;
  ASSERT_TRUE(ParseWavelengthRange("2.0:2.2", range, problem));
  std::vector<bool> inside;
  const std::vector<double> nm = {1990, 2000, 2100, 2200, 2210};
  // The range names no unit and is taken in micrometers, so 2.0 to 2.2 becomes 2000 to 2200 nm.
  // Both ends count as inside.
  ASSERT_TRUE(BandsInRange(range, WavelengthUnit::kMicrometers, nm, WavelengthUnit::kNanometers,
                           inside, problem));
  EXPECT_EQ(inside, (std::vector<bool>{false, true, true, true, false}));
  EXPECT_FALSE(BandsInRange(range, WavelengthUnit::kMicrometers, nm, WavelengthUnit::kNone, inside,
                            problem));
  EXPECT_NE(problem.find("no way to convert"), std::string::npos);
  ASSERT_TRUE(ParseWavelengthRange("3:4", range, problem));
  // 3 to 4 micrometers is 3000 to 4000 nm, beyond the last band at 2210. A range that selects no
  // band is an error, not an empty selection.
  EXPECT_FALSE(BandsInRange(range, WavelengthUnit::kMicrometers, nm, WavelengthUnit::kNanometers,
                            inside, problem));
}

}  // namespace
}  // namespace varnholt
