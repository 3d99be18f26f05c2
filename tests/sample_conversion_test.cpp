#include "spectral/sample_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using varnholt::ConvertSamples;
using varnholt::FindSampleFormat;
using varnholt::ReverseBytes;
using varnholt::SampleWidth;
using varnholt::VectorSet;
using Bytes = std::vector<unsigned char>;

// Every way of converting this processor can run, the plain loop first.
std::vector<VectorSet> RunnableSets() {
  std::vector<VectorSet> sets;
  for (const VectorSet set :
       {VectorSet::kPlain, VectorSet::kSse2, VectorSet::kSsse3, VectorSet::kAvx2}) {
    if (set <= varnholt::BestVectorSet()) sets.push_back(set);
  }
  return sets;
}

std::string SetName(VectorSet set) {
  static const char* const names[] = {"plain", "SSE2", "SSSE3", "AVX2"};
  return names[static_cast<int>(set)];
}

std::string Hex(const Bytes& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (const unsigned char b : bytes) text += {digits[b >> 4], digits[b & 15], ' '};
  return text;
}

// Converts `bytes` as one or more samples and returns the doubles.
std::vector<double> Convert(std::int32_t data_type, std::uint8_t byte_order, const Bytes& bytes,
                            VectorSet set = varnholt::BestVectorSet()) {
  const std::size_t count = bytes.size() / static_cast<std::size_t>(SampleWidth(data_type));
  std::vector<double> out(count, -7.0);
  EXPECT_TRUE(ConvertSamples(bytes.data(), data_type, byte_order, count, out.data(), set));
  return out;
}

// `sample` written `times` times one after another.
Bytes Repeated(const Bytes& sample, std::size_t times) {
  Bytes bytes;
  for (std::size_t i = 0; i < times; ++i) bytes.insert(bytes.end(), sample.begin(), sample.end());
  return bytes;
}

// Bit-exact comparison, so that -0.0 and NaN payloads count.
void ExpectSameDouble(double expected, double actual) {
  EXPECT_EQ(std::memcmp(&expected, &actual, sizeof expected), 0)
      << "expected " << expected << ", got " << actual;
}

TEST(ReverseBytes, ExchangesBytesFromBothEnds) {
  struct Case {
    std::int32_t count;
    Bytes expected;
  };
  const Case cases[] = {
      {2, {2, 1, 3, 4, 5, 6, 7, 8}}, {4, {4, 3, 2, 1, 5, 6, 7, 8}}, {8, {8, 7, 6, 5, 4, 3, 2, 1}},
      {3, {3, 2, 1, 4, 5, 6, 7, 8}},  // the middle byte stays
      {1, {1, 2, 3, 4, 5, 6, 7, 8}}, {0, {1, 2, 3, 4, 5, 6, 7, 8}}, {-4, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    ReverseBytes(bytes.data(), c.count);
    EXPECT_EQ(bytes, c.expected);
  }
}

TEST(SampleFormats, NineCodesWithTheirWidths) {
  const std::pair<std::int32_t, std::int32_t> known[] = {{1, 1},  {2, 2},  {3, 4},  {4, 4}, {5, 8},
                                                         {12, 2}, {13, 4}, {14, 8}, {15, 8}};
  for (const auto& [code, width] : known) {
    SCOPED_TRACE(code);
    ASSERT_NE(FindSampleFormat(code), nullptr);
    EXPECT_EQ(FindSampleFormat(code)->data_type, code);
    EXPECT_EQ(SampleWidth(code), width);
  }
  for (const std::int32_t code : {0, 6, 7, 8, 9, 10, 11, 16, 17, -1, -5, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(FindSampleFormat(code), nullptr);
    EXPECT_EQ(SampleWidth(code), 0);
    double untouched = 3.5;
    const unsigned char sample[8] = {};
    EXPECT_FALSE(ConvertSamples(sample, code, 0, 1, &untouched));
    EXPECT_EQ(untouched, 3.5);
  }
}

// One sample per row, written least significant byte first; each row is
// checked in byte order 0 as written and in byte order 1 with the bytes
// reversed, so both orders must give the same value.
TEST(SampleConversion, BoundaryPatternsInBothByteOrders) {
  struct Case {
    std::int32_t code;
    Bytes little_endian;
    double expected;
  };
  const double two_pow_53 = 9007199254740992.0;
  const Case cases[] = {
      {1, {0x00}, 0.0},
      {1, {0xFF}, 255.0},
      {2, {0x01, 0x02}, 513.0},
      {2, {0x00, 0x80}, -32768.0},
      {2, {0xFF, 0x7F}, 32767.0},
      {2, {0xFF, 0xFF}, -1.0},
      {12, {0x00, 0x80}, 32768.0},
      {12, {0xFF, 0xFF}, 65535.0},
      {3, {0xFF, 0xFF, 0xFF, 0xFF}, -1.0},
      {3, {0x00, 0x00, 0x00, 0x80}, -2147483648.0},
      {3, {0xFF, 0xFF, 0xFF, 0x7F}, 2147483647.0},
      {13, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
      {13, {0x00, 0x00, 0x00, 0x80}, 2147483648.0},
      {4, {0x00, 0x00, 0x80, 0x3F}, 1.0},
      {4, {0x00, 0x00, 0xC0, 0xBF}, -1.5},
      {4, {0x01, 0x00, 0x00, 0x00}, std::ldexp(1.0, -149)},  // smallest subnormal float
      {4, {0x00, 0x00, 0x80, 0x7F}, std::numeric_limits<double>::infinity()},
      {5, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 1.0},
      {5, {0x18, 0x2D, 0x44, 0x54, 0xFB, 0x21, 0x09, 0x40}, 3.141592653589793},
      {5, {0, 0, 0, 0, 0, 0, 0, 0x80}, -0.0},
      {14, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -1.0},
      {14, {0x01, 0, 0, 0, 0, 0, 0x20, 0}, two_pow_53},        // 2^53 + 1 rounds to even
      {14, {0x03, 0, 0, 0, 0, 0, 0x20, 0}, two_pow_53 + 4.0},  // 2^53 + 3 rounds up
      {14, {0, 0, 0, 0, 0, 0, 0, 0x80}, -9223372036854775808.0},
      {14, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 9223372036854775808.0},
      {14, {0x00, 0xE4, 0x0B, 0x54, 0x02, 0x00, 0x00, 0x00}, 10000000000.0},
      {15, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 18446744073709551616.0},
      {15, {0x01, 0, 0, 0, 0, 0, 0, 0x80}, 9223372036854775808.0},
      {15, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 4294967295.0},
      // Where the halves of the 64-bit conversion meet, and halfway cases.
      {14, {0x01, 0, 0, 0, 0, 0, 0, 0x80}, -9223372036854775808.0},  // INT64_MIN + 1
      {14, {0xFF, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 9223372036854774784.0},
      {14, {0, 0, 0, 0x80, 0, 0, 0, 0x80}, -9223372034707292160.0},  // -2^63 + 2^31
      {14, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, -4294967296.0},
      {14, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 4294967295.0},
      {14, {0, 0, 0, 0, 0x01, 0, 0, 0}, 4294967296.0},
      {14, {0x02, 0, 0, 0, 0, 0, 0x40, 0}, 18014398509481984.0},  // 2^54 + 2: tie, even
      {14, {0x06, 0, 0, 0, 0, 0, 0x40, 0}, 18014398509481992.0},  // 2^54 + 6: tie, even
      {14, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBF, 0xFF}, -18014398509481984.0},  // -(2^54+2)
      {14, {0, 0, 0, 0, 0, 0, 0, 0}, 0.0},  // +0.0, never -0.0
      {15, {0, 0, 0, 0, 0, 0, 0, 0}, 0.0},
      {15, {0x01, 0, 0, 0, 0, 0, 0x20, 0}, two_pow_53},                // 2^53 + 1
      {15, {0x00, 0x04, 0, 0, 0, 0, 0, 0x80}, 9223372036854775808.0},  // 2^63 + 1024: tie
      {15, {0x00, 0x0C, 0, 0, 0, 0, 0, 0x80}, 9223372036854779904.0},  // 2^63 + 3072: tie
      {15, {0x01, 0x04, 0, 0, 0, 0, 0, 0x80}, 9223372036854777856.0},  // just above the tie
      {15, {0xFF, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 18446744073709549568.0},
      {15, {0, 0, 0, 0x80, 0, 0, 0, 0x80}, 9223372039002259456.0},  // 2^63 + 2^31
  };
  for (const Case& c : cases) {
    // Nine copies: whole vector steps of every width and a rest.
    const Bytes little_endian = Repeated(c.little_endian, 9);
    const Bytes big_endian = Repeated(Bytes(c.little_endian.rbegin(), c.little_endian.rend()), 9);
    const Bytes big_endian_before = big_endian;
    for (const VectorSet set : RunnableSets()) {
      SCOPED_TRACE("code " + std::to_string(c.code) + ", bytes " + Hex(c.little_endian) + ", " +
                   SetName(set));
      // Every byte order other than 1 means least significant byte first.
      const std::pair<std::uint8_t, const Bytes*> orders[] = {
          {0, &little_endian}, {1, &big_endian}, {2, &little_endian}, {255, &little_endian}};
      for (const auto& [order, bytes] : orders) {
        SCOPED_TRACE(order);
        for (const double value : Convert(c.code, order, *bytes, set)) {
          ExpectSameDouble(c.expected, value);
        }
      }
    }
    EXPECT_EQ(big_endian, big_endian_before) << "the caller's buffer was written";
  }
}

TEST(SampleConversion, ByteOrderDecidesHowTwoBytesAreRead) {
  const Bytes bytes = {0x01, 0x02};
  EXPECT_EQ(Convert(2, 0, bytes), std::vector<double>{513.0});
  EXPECT_EQ(Convert(2, 1, bytes), std::vector<double>{258.0});
  EXPECT_EQ(Convert(1, 1, {0xFF, 0x01}), (std::vector<double>{255.0, 1.0}));
}

TEST(SampleConversion, FloatNanStaysNan) {
  EXPECT_TRUE(std::isnan(Convert(4, 0, {0x00, 0x00, 0xC0, 0x7F}).at(0)));
  EXPECT_TRUE(std::isnan(Convert(5, 1, {0x7F, 0xF8, 0, 0, 0, 0, 0, 0}).at(0)));
}

// The value of sample i computed the plain way: copy, reverse with
// ReverseBytes for byte order 1, read as the type, widen.
template <typename Sample>
double Reference(const unsigned char* bytes, bool big_endian) {
  unsigned char local[sizeof(Sample)];
  std::memcpy(local, bytes, sizeof local);
  if (big_endian) ReverseBytes(local, sizeof local);
  Sample value;
  std::memcpy(&value, local, sizeof value);
  return static_cast<double>(value);
}

// Converts the samples of `buffer` from `offset` on with every runnable set,
// in both byte orders and into an output one double off a 16-byte boundary
// too, and compares each double with the plain reading of its bytes.
template <typename Sample>
void ExpectEverySetMatchesReference(std::int32_t code, const Bytes& buffer, std::size_t offset) {
  const std::size_t count = (buffer.size() - offset) / sizeof(Sample);
  const Bytes before = buffer;
  for (const VectorSet set : RunnableSets()) {
    for (const std::uint8_t order : {0, 1}) {
      for (const std::size_t out_offset : {0, 1}) {
        SCOPED_TRACE("code " + std::to_string(code) + " count " + std::to_string(count) +
                     " offset " + std::to_string(offset) + " order " + std::to_string(order) + " " +
                     SetName(set) + " output offset " + std::to_string(out_offset));
        std::vector<double> storage(count + 1, -7.0);
        double* const out = storage.data() + out_offset;
        ASSERT_TRUE(ConvertSamples(buffer.data() + offset, code, order, count, out, set));
        for (std::size_t i = 0; i < count; ++i) {
          SCOPED_TRACE(i);
          ExpectSameDouble(
              Reference<Sample>(buffer.data() + offset + i * sizeof(Sample), order == 1), out[i]);
        }
      }
    }
  }
  EXPECT_EQ(buffer, before) << "the caller's buffer was written";
}

template <typename Sample>
void ExpectRunsMatchReference(std::int32_t code) {
  std::mt19937 random(static_cast<unsigned>(code));
  // Lengths around the step sizes, from odd (unaligned) start offsets.
  for (const std::size_t count : {1, 3, 7, 8, 15, 16, 17, 33, 100, 1001}) {
    for (const std::size_t offset : {0, 1, 3}) {
      Bytes buffer(offset + count * sizeof(Sample));
      for (unsigned char& b : buffer) b = static_cast<unsigned char>(random());
      ExpectEverySetMatchesReference<Sample>(code, buffer, offset);
    }
  }
}

TEST(SampleConversion, EveryCodeMatchesThePlainReadOverWholeBuffers) {
  ExpectRunsMatchReference<std::uint8_t>(1);
  ExpectRunsMatchReference<std::int16_t>(2);
  ExpectRunsMatchReference<std::int32_t>(3);
  ExpectRunsMatchReference<float>(4);
  ExpectRunsMatchReference<double>(5);
  ExpectRunsMatchReference<std::uint16_t>(12);
  ExpectRunsMatchReference<std::uint32_t>(13);
  ExpectRunsMatchReference<std::int64_t>(14);
  ExpectRunsMatchReference<std::uint64_t>(15);
}

TEST(SampleConversion, SixtyFourBitIntegersRoundToNearestEverywhere) {
  // Values near powers of two and halfway cases stress the rounding of the
  // wide integer formats more than random bytes do; each pattern also comes
  // byte-reversed, so that both byte orders read every one of them.
  std::vector<std::uint64_t> patterns = {0,
                                         1,
                                         ~0ull,
                                         0x7FFFFFFFFFFFFFFFull,
                                         0x8000000000000000ull,
                                         0x8000000000000001ull,
                                         0x0020000000000001ull,
                                         0x001FFFFFFFFFFFFFull,
                                         0x00000000FFFFFFFFull,
                                         0x0000000100000000ull,
                                         0xFFFFFFFF00000000ull,
                                         0x8000000080000000ull,
                                         0x7FFFFFFF80000000ull,
                                         0x80000000FFFFFFFFull};
  for (int bit = 0; bit < 64; ++bit) {
    const std::uint64_t p = std::uint64_t{1} << bit;
    for (const std::uint64_t delta : {0ull, 1ull, 2ull, 3ull, 1023ull, 1024ull, 1025ull, 2047ull,
                                      2048ull, 2049ull, 3072ull, 4095ull, 4097ull})
      patterns.insert(patterns.end(), {p + delta, p - delta, ~(p + delta), (p << 1) - delta});
  }
  for (std::size_t i = 0, n = patterns.size(); i < n; ++i) {
    patterns.push_back(__builtin_bswap64(patterns[i]));
  }
  Bytes buffer(patterns.size() * 8);
  std::memcpy(buffer.data(), patterns.data(), buffer.size());
  // The plain reading is static_cast of the integer the bytes hold.
  ExpectEverySetMatchesReference<std::int64_t>(14, buffer, 0);
  ExpectEverySetMatchesReference<std::uint64_t>(15, buffer, 0);
}

}  // namespace
