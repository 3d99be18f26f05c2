#include "spectral/data_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace varnholt {
namespace {

constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();

CubeLayout Cube(std::int64_t samples, std::int64_t lines, std::int64_t bands, Interleave interleave,
                std::int32_t width = 4, std::uint64_t offset = 0) {
  CubeLayout layout;
  layout.samples = samples;
  layout.lines = lines;
  layout.bands = bands;
  layout.interleave = interleave;
  layout.width = width;
  layout.offset = offset;
  return layout;
}

// One verdict for every face: the order named, in any letter case, else
// bsq for one band without any; nothing for another value.
TEST(DataLayout, TheInterleaveIsOneOfThreeOrdersOrNone) {
  const struct {
    const char* interleave;
    std::int64_t bands;
    std::optional<Interleave> order;
  } cases[] = {
      {"bsq", 3, Interleave::kBsq}, {"BIL", 3, Interleave::kBil}, {" Bip ", 3, Interleave::kBip},
      {"", 1, Interleave::kBsq},    {"  ", 0, Interleave::kBsq},  {"", 3, std::nullopt},
      {"xyz", 1, std::nullopt},     {"bsqx", 1, std::nullopt},    {"b sq", 1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.interleave + "' " + std::to_string(c.bands));
    EXPECT_EQ(InterleaveOf(c.interleave, c.bands), c.order);
  }
}

TEST(DataLayout, SampleNumbersFollowEachInterleave) {
  // 3 samples x 2 lines x 4 bands: every position, against the interleave's
  // order written out.
  for (const Interleave interleave : {Interleave::kBsq, Interleave::kBil, Interleave::kBip}) {
    const CubeLayout layout = Cube(3, 2, 4, interleave);
    for (std::int64_t y = 0; y < 2; ++y) {
      for (std::int64_t x = 0; x < 3; ++x) {
        for (std::int64_t band = 0; band < 4; ++band) {
          SCOPED_TRACE(std::to_string(static_cast<int>(interleave)) + ": " + std::to_string(x) +
                       "," + std::to_string(y) + "," + std::to_string(band));
          const std::int64_t expected = interleave == Interleave::kBsq   ? band * 6 + y * 3 + x
                                        : interleave == Interleave::kBil ? y * 12 + band * 3 + x
                                                                         : y * 12 + x * 4 + band;
          EXPECT_EQ(SampleNumber(layout, x, y, band), std::optional<std::uint64_t>(expected));
        }
      }
    }
    EXPECT_EQ(SampleNumber(layout, 3, 0, 0), std::nullopt);
    EXPECT_EQ(SampleNumber(layout, 0, 2, 0), std::nullopt);
    EXPECT_EQ(SampleNumber(layout, 0, 0, 4), std::nullopt);
    EXPECT_EQ(SampleNumber(layout, -1, 0, 0), std::nullopt);
  }
}

// The products of 32-bit sizes pass 64 bits: nothing, never a wrapped number.
TEST(DataLayout, ComputationsThatPass64BitsGiveNothing) {
  const CubeLayout bip = Cube(kMax32, kMax32, 8, Interleave::kBip, 1);
  // (y x samples + x) x bands = 2^64: wrapped, it was sample 0.
  EXPECT_EQ(SampleNumber(bip, 1073741824, 1073741824, 0), std::nullopt);
  EXPECT_EQ(CubeEnd(bip), std::nullopt);
  EXPECT_EQ(CubeEnd(Cube(kMax32, kMax32, kMax32, Interleave::kBsq, 8)), std::nullopt);
  EXPECT_EQ(LibraryEnd(Cube(kMax32, kMax32, 1, Interleave::kBsq, 8,
                            std::numeric_limits<std::uint64_t>::max() - 10)),
            std::nullopt);
  EXPECT_EQ(SampleSpan(Cube(1, 1, 1, Interleave::kBsq, 8), std::uint64_t{1} << 62, 1),
            std::nullopt);
  EXPECT_EQ(SampleSpan(Cube(1, 1, 1, Interleave::kBsq, 8), 0, std::uint64_t{1} << 61),
            std::nullopt);
  EXPECT_EQ(CubeEnd(Cube(-1, 1, 1, Interleave::kBsq)), std::nullopt);
  EXPECT_EQ(SpectrumStart(Cube(kMax32, kMax32, 1, Interleave::kBsq), kMax32 - 1),
            std::optional<std::uint64_t>((kMax32 - 1) * kMax32));
}

TEST(DataLayout, ALibraryIsCheckedAgainstTheWholeFileItsHeaderDescribes) {
  // 2147483647 float32 samples, one spectrum, after 16 bytes: 8589934604 bytes.
  const CubeLayout wide = Cube(kMax32, 1, 1, Interleave::kBsq, 4, 16);
  EXPECT_EQ(LibraryEnd(wide), std::optional<std::uint64_t>(8589934604u));
  EXPECT_EQ(CheckLibrarySize(wide, 64).reason, Reason::kShortData);
  EXPECT_TRUE(CheckLibrarySize(wide, 8589934604u).ok());
  EXPECT_TRUE(CheckLibrarySize(wide, 8589934605u).ok());  // trailing bytes are taken
  // A library's bands do not count: the header may not give them.
  EXPECT_EQ(LibraryEnd(Cube(2, 3, 0, Interleave::kBsq)), std::optional<std::uint64_t>(24));
  EXPECT_EQ(CheckLibrarySize(Cube(kMax32, kMax32, 1, Interleave::kBsq, 8, 1), 1u << 20).reason,
            Reason::kShortData);
}

}  // namespace
}  // namespace varnholt
