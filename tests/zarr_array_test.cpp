/*
 * Pins down how a raw sample cube is described as a Zarr array whose chunks are byte ranges, and
 * which data paths can be given as URLs. The array tests start from one small cube layout, vary
 * its interleave, line count or sizes, and compare shape, keys, offsets and byte counts with
 * figures worked out by hand. The path test runs a table of inputs and expected URLs. The tests
 * share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "references/data_url.h"
#include "references/zarr_array.h"

namespace varnholt {
namespace {

// Two bytes a sample make a line of one band 5 x 2 = 10 bytes and a line of all bands 30. The
// offset of 100 is not zero, so a chunk position that leaves it out fails the tests.
CubeLayout Cube(Interleave interleave, std::int64_t lines) {
  CubeLayout layout;
  layout.samples = 5;
  layout.lines = lines;
  layout.bands = 3;
  layout.interleave = interleave;
  layout.data_type = 2;
  layout.width = 2;
  layout.offset = 100;
  return layout;
}

TEST(ZarrArray, BsqLineBlocksLieBandAfterBandAfterTheHeaderOffset) {
  const std::optional<ZarrArray> array = ZarrArrayOf(Cube(Interleave::kBsq, 7), false, 3);
  ASSERT_TRUE(array);
  EXPECT_EQ(array->shape, (std::vector<std::int64_t>{3, 7, 5}));
  EXPECT_EQ(array->chunks, (std::vector<std::int64_t>{1, 3, 5}));
  // The cases index this list directly, so the size has to be asserted first. 7 lines in blocks of
  // 3 give 3 + 3 + 1, hence three blocks a band; the short third one is still expected at the full
  // 30 bytes.
  ASSERT_EQ(array->chunk_list.size(), 9u);  // three blocks of each of three bands
  // A band is 7 x 5 x 2 = 70 bytes, a block 30; the last block of a band
  // reaches into the next band, whose samples lie outside the array.
  const struct {
    std::size_t index;
    const char* key;
    std::uint64_t offset;
  } cases[] = {{0, "0.0.0", 100}, {2, "0.2.0", 160}, {3, "1.0.0", 170}, {8, "2.2.0", 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(array->chunk_list[c.index].key, c.key);
    EXPECT_EQ(array->chunk_list[c.index].offset, c.offset);
    EXPECT_EQ(array->chunk_list[c.index].bytes, 30u);
  }
}

// With lines outermost in the file, the first key part counts line blocks, so the second block is
// 1.0.0 and starts at 100 + 60 = 160. BIL and BIP give the same byte ranges; what tells them apart
// is the order of the two inner dimensions.
TEST(ZarrArray, BilAndBipBlocksHoldWholeLinesOfAllBands) {
  for (const Interleave interleave : {Interleave::kBil, Interleave::kBip}) {
    const std::optional<ZarrArray> array = ZarrArrayOf(Cube(interleave, 4), false, 2);
    ASSERT_TRUE(array);
    ASSERT_EQ(array->chunk_list.size(), 2u);
    EXPECT_EQ(array->chunk_list[1].key, "1.0.0");
    EXPECT_EQ(array->chunk_list[1].offset, 100u + 2 * 3 * 5 * 2);
    EXPECT_EQ(array->chunk_list[1].bytes, 2u * 3 * 5 * 2);
    EXPECT_EQ(array->dimensions[0], "y");
    EXPECT_EQ(array->dimensions[1], interleave == Interleave::kBil ? "band" : "x");
  }
}

TEST(ZarrArray, DefaultChunksPreferALineCountThatDividesTheLines) {
  CubeLayout layout = Cube(Interleave::kBil, 1000);
  layout.samples = 1024;
  layout.bands = 256;                               // 512 KiB a line: 16 lines in 8 MiB
  EXPECT_EQ(DefaultChunkLines(layout, false), 10);  // 1000 = 100 x 10; 16..8: 10 divides
  layout.lines = 1021;                              // prime: no divisor near 16
  EXPECT_EQ(DefaultChunkLines(layout, false), 16);
  layout.interleave = Interleave::kBsq;
  EXPECT_EQ(DefaultChunkLines(layout, false), 1021);  // a band whole
  // Fewer lines than the 16 that would fit, so one chunk takes all 3.
  layout.lines = 3;
  layout.interleave = Interleave::kBip;
  EXPECT_EQ(DefaultChunkLines(layout, false), 3);
}

TEST(ZarrArray, EmptyArraysHaveNoChunksAndPositionsPast64BitsNoArray) {
  const std::optional<ZarrArray> empty = ZarrArrayOf(Cube(Interleave::kBsq, 0), false, 5);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->chunk_list.empty());
  EXPECT_EQ(empty->chunks[1], 1);
  // About 2^31 in each direction at 8 bytes a sample comes to some 2^96 bytes, so even the second
  // band starts past 64 bits.
  CubeLayout huge = Cube(Interleave::kBsq, std::numeric_limits<std::int32_t>::max());
  huge.samples = std::numeric_limits<std::int32_t>::max();
  huge.bands = std::numeric_limits<std::int32_t>::max();
  huge.width = 8;
  EXPECT_FALSE(ZarrArrayOf(huge, false, 1 << 30));
  EXPECT_FALSE(ZarrArrayOf(Cube(Interleave::kBsq, 3), false, 0));
}

TEST(ZarrArray, TypesCarryTheByteOrder) {
  EXPECT_EQ(ZarrDtypeOf(1, 1), "|u1");
  EXPECT_EQ(ZarrDtypeOf(2, 1), ">i2");
  EXPECT_EQ(ZarrDtypeOf(4, 0), "<f4");
  EXPECT_EQ(ZarrDtypeOf(15, 7), "<u8");  // another order is read as 0
  EXPECT_FALSE(ZarrDtypeOf(6, 0));       // complex: not read by the library
}

TEST(DataUrl, VirtualPathsWithAUrlAndOthersWithout) {
  const struct {
    const char* path;
    const char* url;  // null: none
  } cases[] = {
      {"/data/a.img", "/data/a.img"},
      {"/vsicurl/https://host/a.img", "https://host/a.img"},
      {"/vsis3/bucket/dir/a.img", "s3://bucket/dir/a.img"},
      {"/vsigs/bucket/a.img", "gs://bucket/a.img"},
      {"/vsiaz/container/a.img", "az://container/a.img"},
      {"/vsizip/a.zip/a.img", nullptr},
      {"/vsimem/a.img", nullptr},
      {"/vsicurl?url=https://host/a.img", nullptr},
      {"/vsis3//vsizip/x", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<std::string> url = DataUrlOf(c.path);
    // A null URL in the table means that the path must yield none.
    if (c.url == nullptr) {
      EXPECT_FALSE(url);
    } else {
      EXPECT_EQ(url.value_or("(none)"), c.url);
    }
  }
  // The full result depends on the working directory, so only its leading slash and its last six
  // characters are checked.
  const std::optional<std::string> relative = DataUrlOf("a.img");
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->front(), '/');
  EXPECT_EQ(relative->substr(relative->size() - 6), "/a.img");
}

}  // namespace
}  // namespace varnholt
