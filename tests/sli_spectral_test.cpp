/*
 * Checks how CreateSpectral turns raw bytes, a type code and a sample count into doubles with
 * wavelengths and extremes, what a refused or failing call leaves behind, and how GetMinMaxData
 * finds the extremes again. Int16Bytes and DoubleBytes pack the input, and ValuesOf reads the
 * result back. FillEarlier gives a record known contents first, so old and new fields can be told
 * apart after the next call. Walk is the plain reference for minimum and maximum, and SameBits
 * compares against it bit by bit.
 */
#include "varnholt/sli_spectral.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using Values = std::vector<double>;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

static_assert(std::is_base_of_v<CVarnholtObject, CSLISpectral>);
static_assert(std::has_virtual_destructor_v<CSLISpectral>);
// The record releases its values array when destroyed, so a memberwise copy would release the same
// array twice.
static_assert(!std::is_copy_constructible_v<CSLISpectral>);
static_assert(!std::is_copy_assignable_v<CSLISpectral>);

// Stores the low byte first on any host. The cast to unsigned makes negative samples shift
// cleanly: -3 becomes 0xFFFD and is stored as FD FF.
std::vector<unsigned char> Int16Bytes(const std::vector<std::int16_t>& samples) {
  std::vector<unsigned char> bytes(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto bits = static_cast<std::uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<unsigned char>(bits & 0xFF);
    bytes[2 * i + 1] = static_cast<unsigned char>(bits >> 8);
  }
  return bytes;
}

std::vector<unsigned char> DoubleBytes(const Values& samples) {
  std::vector<unsigned char> bytes(samples.size() * sizeof(double));
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

// Needs a non-null values array holding at least sample_count doubles.
Values ValuesOf(const CSLISpectral& s) {
  return Values(s.values, s.values + s.sample_count);
}

// Plain == would call NaN unequal to itself and 0.0 equal to -0.0.
bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The extremes by the walk in sample order, written out as the rule reads.
std::pair<double, double> Walk(const Values& v) {
  // Starts from the first sample, so the list must not be empty.
  double min = v[0], max = v[0];
  for (std::size_t i = 1; i < v.size(); ++i) {
    // The negated test is also true for NaN and for equal values, so both replace the running
    // extreme. In 1, 9, NaN, 5 the NaN takes over both extremes and then gives way to 5; in 0.0,
    // -0.0 the later zero stays.
    if (!(v[i] > min)) min = v[i];
    if (!(v[i] < max)) max = v[i];
  }
  return {min, max};
}

// Fills `s` with an earlier spectrum, so tests can see what a call keeps.
void FillEarlier(CSLISpectral& s) {
  const auto bytes = Int16Bytes({5, -3, 9});
  // A failed ASSERT leaves only this helper; the calling test runs on.
  ASSERT_EQ(
      s.CreateSpectral(bytes.data(), 2, 3, "old3", 33, {0.4, 0.5, 0.6}, 0, "old2", 11, 2.5, "old1"),
      1);
}

TEST(SpectrumRecord, StartsEmpty) {
  CSLISpectral s;
  EXPECT_EQ(s.values, nullptr);
  EXPECT_TRUE(s.text1.empty() && s.text2.empty() && s.text3.empty());
  EXPECT_TRUE(s.wavelengths.empty());
  EXPECT_EQ(s.sample_count, 0);
  EXPECT_EQ(s.data_type, 0);
  EXPECT_EQ(s.id, 0u);
  EXPECT_EQ(s.number1, 0);
  EXPECT_EQ(s.number2, 0.0);
  EXPECT_EQ(s.number3, 0u);
}

TEST(SpectrumRecord, CreateSpectralStoresValuesAndEveryCallerField) {
  CSLISpectral s;
  const auto bytes = Int16Bytes({3, -1, 7, 250});
  const std::vector<unsigned char> before = bytes;
  // 4000000000 does not fit in a signed 32-bit integer, so it checks that number3 takes the whole
  // unsigned range.
  ASSERT_EQ(
      s.CreateSpectral(bytes.data(), 2, 4, "t3", 4000000000u, {}, 0, "t2", -12, 10000.0, "t1"), 1);
  EXPECT_EQ(ValuesOf(s), (Values{3.0, -1.0, 7.0, 250.0}));  // number2 scales nothing
  EXPECT_EQ(s.sample_count, 4);
  EXPECT_EQ(s.data_type, 2);
  EXPECT_EQ(s.text1, "t1");
  EXPECT_EQ(s.text2, "t2");
  EXPECT_EQ(s.text3, "t3");
  EXPECT_EQ(s.number1, -12);
  EXPECT_EQ(s.number2, 10000.0);
  EXPECT_EQ(s.number3, 4000000000u);
  EXPECT_EQ(s.min_value, -1.0);
  EXPECT_EQ(s.max_value, 250.0);
  EXPECT_EQ(bytes, before);
}

TEST(SpectrumRecord, RefusedCodesLeaveNoArrayAndKeepTheFieldsAfterTheFirstStep) {
  for (const std::int32_t code : {0, 6, 7, 8, 9, 10, 11, 16, -3}) {
    SCOPED_TRACE(code);
    CSLISpectral s;
    FillEarlier(s);
    const unsigned char sample[16] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(s.CreateSpectral(sample, code, 2, "new3", 77, {9.0}, 0, "new2", 99, 1.5, "new1"), 0);
    // The earlier array of three is gone, so it cannot be read against the new count of 2.
    EXPECT_EQ(s.values, nullptr);
    // Set before the code is tested:
    EXPECT_EQ(s.sample_count, 2);
    // The refused code stays in the record, so data_type alone does not show that there are
    // values.
    EXPECT_EQ(s.data_type, code);
    EXPECT_EQ(s.text3, "new3");
    EXPECT_EQ(s.number3, 77u);
    // Untouched:
    EXPECT_EQ(s.wavelengths, (Values{0.4, 0.5, 0.6}));
    // These still describe the earlier samples 5, -3, 9, although their array no longer exists.
    EXPECT_EQ(s.min_value, -3.0);
    EXPECT_EQ(s.max_value, 9.0);
    EXPECT_EQ(s.text1, "old1");
    EXPECT_EQ(s.text2, "old2");
    EXPECT_EQ(s.number1, 11);
    EXPECT_EQ(s.number2, 2.5);
  }
}

TEST(SpectrumRecord, NullDataWithSamplesIsRefused) {
  CSLISpectral s;
  FillEarlier(s);
  // Code 2 is accepted elsewhere, so the null pointer alone causes this refusal.
  EXPECT_EQ(s.CreateSpectral(nullptr, 2, 3, "new3", 1, {}, 0, "new2", 2, 3.0, "new1"), 0);
  EXPECT_EQ(s.values, nullptr);
  EXPECT_EQ(s.sample_count, 3);
  EXPECT_EQ(s.text3, "new3");
  EXPECT_EQ(s.text1, "old1");
  EXPECT_EQ(s.wavelengths, (Values{0.4, 0.5, 0.6}));
  // With nothing to read a null buffer is harmless.
  EXPECT_EQ(s.CreateSpectral(nullptr, 2, 0, "", 0, {}, 0, "", 0, 0.0, ""), 1);
}

TEST(SpectrumRecord, ZeroSamplesMakeAnEmptySpectrumWithNaNExtremes) {
  CSLISpectral s;
  FillEarlier(s);
  const unsigned char unused = 0;
  ASSERT_EQ(s.CreateSpectral(&unused, 5, 0, "", 0, {}, 0, "", 0, 0.0, ""), 1);
  // Even an empty spectrum has an array; a null pointer is what marks a refused call.
  EXPECT_NE(s.values, nullptr);
  EXPECT_TRUE(s.wavelengths.empty());
  EXPECT_TRUE(std::isnan(s.min_value));
  EXPECT_TRUE(std::isnan(s.max_value));
}

TEST(SpectrumRecord, NegativeSampleCountIsTheStandardAllocationFailure) {
  CSLISpectral s;
  FillEarlier(s);
  const unsigned char sample[8] = {};
  // An array new with a negative length throws this type, which derives from std::bad_alloc, so
  // one handler for bad_alloc catches both calls here.
  EXPECT_THROW(s.CreateSpectral(sample, 2, -1, "new3", 5, {}, 0, "new2", 6, 7.0, "new1"),
               std::bad_array_new_length);
  // Code 99 must throw too instead of returning 0, so the allocation comes ahead of any refusal of
  // the code.
  EXPECT_THROW(s.CreateSpectral(sample, 99, INT32_MIN, "", 0, {}, 0, "", 0, 0.0, ""),
               std::bad_alloc);
  // The pointer must be null after the throw, or the destructor would release the earlier array a
  // second time.
  EXPECT_EQ(s.values, nullptr);
  EXPECT_EQ(s.sample_count, INT32_MIN);
  EXPECT_EQ(s.text3, "");
  EXPECT_EQ(s.text1, "old1");
  s.GetMinMaxData();  // no values: reads nothing
  EXPECT_TRUE(std::isnan(s.min_value));
}

TEST(SpectrumRecord, WavelengthsAreKeptAsGivenOrCountedFromOne) {
  CSLISpectral s;
  const auto bytes = Int16Bytes({1, 2, 3, 4, 5});
  ASSERT_EQ(s.CreateSpectral(bytes.data(), 2, 4, "", 0, {}, 0, "", 0, 0.0, ""), 1);
  EXPECT_EQ(s.wavelengths, (Values{1.0, 2.0, 3.0, 4.0}));
  ASSERT_EQ(s.CreateSpectral(bytes.data(), 2, 2, "", 0, {}, 0, "", 0, 0.0, ""), 1);
  EXPECT_EQ(s.wavelengths, (Values{1.0, 2.0}));
  // A given list is stored whatever its length.
  ASSERT_EQ(s.CreateSpectral(bytes.data(), 2, 5, "", 0, {0.4, 0.5, 0.6}, 0, "", 0, 0.0, ""), 1);
  // Three wavelengths stand beside five samples here, so code that indexes wavelengths by sample
  // must check the list's own size.
  EXPECT_EQ(s.wavelengths, (Values{0.4, 0.5, 0.6}));
  EXPECT_EQ(s.sample_count, 5);
  // Long generated lists count exactly.
  std::vector<unsigned char> many(3000, 0);
  ASSERT_EQ(s.CreateSpectral(many.data(), 1, 3000, "", 0, {}, 0, "", 0, 0.0, ""), 1);
  ASSERT_EQ(s.wavelengths.size(), 3000u);
  for (std::size_t i = 0; i < 3000; ++i) ASSERT_EQ(s.wavelengths[i], static_cast<double>(i + 1));
}

TEST(SpectrumRecord, IdSurvivesCreateSpectral) {
  CSLISpectral s;
  s.SetID(7);
  std::uint32_t id = 0;
  s.GetID(id);
  EXPECT_EQ(id, 7u);
  FillEarlier(s);
  // Cleared so that the 7 below must come from the second GetID.
  id = 0;
  s.GetID(id);
  EXPECT_EQ(id, 7u);
}

TEST(SpectrumRecord, WorksThroughItsBaseClass) {
  std::unique_ptr<CVarnholtObject> object = std::make_unique<CSLISpectral>();
  FillEarlier(static_cast<CSLISpectral&>(*object));
  object->AssertValid();
  object.reset();  // the virtual destructor releases the array
}

TEST(SpectrumExtremes, FollowTheWalkInSampleOrder) {
  struct Case {
    const char* name;
    Values values;
    double min;
    double max;
  };
  // The expected extremes are written by hand, so they check the rule independently of Walk. In
  // -0.0, 1.0, 0.0 the last zero is not greater than the first and so becomes the minimum.
  const Case cases[] = {
      {"mixed", {3.0, -1.0, 7.0}, -1.0, 7.0},
      {"single", {4.0}, 4.0, 4.0},
      {"first is largest", {9.0, 1.0, 2.0}, 1.0, 9.0},
      {"NaN inside", {1.0, 9.0, kNaN, 5.0}, 5.0, 5.0},
      {"NaN last", {1.0, 9.0, kNaN}, kNaN, kNaN},
      {"NaN first", {kNaN, 2.0, 8.0}, 2.0, 8.0},
      {"later zero wins", {0.0, -0.0}, -0.0, -0.0},
      {"later zero wins again", {-0.0, 1.0, 0.0}, 0.0, 1.0},
      {"infinities", {1.0, -HUGE_VAL, HUGE_VAL}, -HUGE_VAL, HUGE_VAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSLISpectral s;
    const auto bytes = DoubleBytes(c.values);
    ASSERT_EQ(s.CreateSpectral(bytes.data(), 5, static_cast<std::int32_t>(c.values.size()), "", 0,
                               {}, 0, "", 0, 0.0, ""),
              1);
    EXPECT_TRUE(SameBits(s.min_value, c.min)) << s.min_value;
    EXPECT_TRUE(SameBits(s.max_value, c.max)) << s.max_value;
  }
}

// Long spectra take the fast path; it must agree with the walk bit for bit,
// NaN positions and signed zeros included, both in CreateSpectral and when
// GetMinMaxData runs again on values the caller changed.
TEST(SpectrumExtremes, LongSpectraAgreeWithTheWalkBitForBit) {
  // The fixed seed gives the same samples on each run, so a failure can be repeated.
  std::mt19937 random(5);
  std::uniform_real_distribution<double> uniform(-100.0, 100.0);
  // The lengths lie on and around 8, 16 and 2048, where a loop working in blocks goes over to its
  // remainder. None is below 8, which keeps the NaN positions 6 and n - 5 inside the array.
  for (const std::size_t n : {8, 9, 15, 16, 17, 100, 2047, 2048, 2049, 5000}) {
    const std::vector<std::vector<std::size_t>> nan_positions = {
        {}, {0}, {n - 1}, {n - 2}, {n / 2}, {1, n / 3}, {3, 4, 5, 6}, {n - 5, n - 1}};
    for (const auto& nans : nan_positions) {
      // Mode 0: random values; 1: zeros of both signs and 1.0, so the
      // minimum is a zero; 2: zeros and -1.0, so the maximum is.
      for (const int mode : {0, 1, 2}) {
        Values v(n);
        for (double& x : v) {
          const unsigned pick = random() % 3;
          const double other = mode == 1 ? 1.0 : -1.0;
          x = mode == 0 ? uniform(random) : pick == 0 ? -0.0 : pick == 1 ? 0.0 : other;
        }
        for (const std::size_t p : nans) v[p] = kNaN;
        SCOPED_TRACE("n " + std::to_string(n) + " mode " + std::to_string(mode) + " nans " +
                     std::to_string(nans.size()));
        const auto [min, max] = Walk(v);
        CSLISpectral s;
        const auto bytes = DoubleBytes(v);
        ASSERT_EQ(s.CreateSpectral(bytes.data(), 5, static_cast<std::int32_t>(n), "", 0, {}, 0, "",
                                   0, 0.0, ""),
                  1);
        EXPECT_TRUE(SameBits(s.min_value, min)) << s.min_value << " vs " << min;
        EXPECT_TRUE(SameBits(s.max_value, max)) << s.max_value << " vs " << max;
        // Change the values in place and ask again.
        s.values[n - 1] = -0.0;
        v[n - 1] = -0.0;
        const auto [min2, max2] = Walk(v);
        s.GetMinMaxData();
        EXPECT_TRUE(SameBits(s.min_value, min2)) << s.min_value << " vs " << min2;
        EXPECT_TRUE(SameBits(s.max_value, max2)) << s.max_value << " vs " << max2;
      }
    }
  }
}

TEST(SpectrumExtremes, NoValuesGiveNaN) {
  CSLISpectral s;
  // A value other than NaN beforehand shows that the call itself sets both extremes.
  s.min_value = s.max_value = 4.0;
  s.GetMinMaxData();  // values null
  EXPECT_TRUE(std::isnan(s.min_value));
  EXPECT_TRUE(std::isnan(s.max_value));
  FillEarlier(s);
  s.sample_count = 0;  // an array, but no count
  s.GetMinMaxData();
  EXPECT_TRUE(std::isnan(s.min_value));
  EXPECT_TRUE(std::isnan(s.max_value));
}

}  // namespace
