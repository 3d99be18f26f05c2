// Faults the fuzz targets found, each kept as a readable case. The inputs
// that found them are replayed too, from fuzz/regressions/.

#include <string>
#include <vector>

#include "header/header_text.h"
#include "test_support.h"
#include "varnholt/image_header_info.h"

namespace varnholt::test {
namespace {

using Names = std::vector<std::string>;

class FuzzRegressionTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Write("scene.img", "");
  }

  CImageHeaderInfo Read() {
    CImageHeaderInfo header;
    EXPECT_TRUE(header.ReadImageHeaderInfo(Path("scene.img").c_str()));
    return header;
  }
};

// A list key with nothing after its "=" gives a value with no storage at all;
// splitting it must not hand a null pointer to memchr (UBSan reports it).
TEST(FuzzRegression, EmptyValueWithoutStorageSplitsIntoOneEmptyItem) {
  Names items;
  ForEachListItem(std::string_view(), [&](std::string_view item) { items.emplace_back(item); });
  EXPECT_EQ(items, Names{""});
}

TEST_F(FuzzRegressionTest, ListKeyWithoutValueReadsOneEmptyItem) {
  Write("scene.hdr", "ENVI\nband names =\nsamples = 3\n");
  const CImageHeaderInfo header = Read();
  EXPECT_EQ(header.info.band_names, Names{""});
  EXPECT_EQ(header.info.samples, 3);
}

// A text written alone on its key's line with "{" but no "}" opened a brace
// value there, and the entries after it were read back as its continuation.
TEST_F(FuzzRegressionTest, TextWithAnOpenBraceDoesNotSwallowTheEntriesAfterIt) {
  struct Case {
    const char* what;
    void (*set)(ST_ImageHeaderInfo&);
  };
  const Case cases[] = {
      {"file type", [](ST_ImageHeaderInfo& r) { r.file_type = "ENVI {draft"; }},
      {"interleave", [](ST_ImageHeaderInfo& r) { r.interleave = "bsq{"; }},
      {"wavelength units", [](ST_ImageHeaderInfo& r) { r.wavelength_units = "{nm"; }},
      {"single band name", [](ST_ImageHeaderInfo& r) { r.band_names = {"red {650"}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("scene.hdr",
          "ENVI\nfile type = ENVI Standard\ninterleave = bsq\nsamples = 4\nlines = 5\nbands = 6\n"
          "data type = 4\nbyte order = 0\n");
    CImageHeaderInfo header = Read();
    c.set(header.info);
    const ST_ImageHeaderInfo saved = header.info;
    ASSERT_TRUE(header.SaveENVIHeader());

    const CImageHeaderInfo again = Read();
    EXPECT_EQ(again.info.samples, 4);
    EXPECT_EQ(again.info.lines, 5);
    EXPECT_EQ(again.info.bands, 6);
    EXPECT_EQ(again.info.data_type, 4);
    EXPECT_EQ(again.info.file_type, saved.file_type);
    EXPECT_EQ(again.info.interleave, saved.interleave);
    EXPECT_EQ(again.info.wavelength_units, saved.wavelength_units);
    EXPECT_EQ(again.info.band_names, saved.band_names);
  }
}

// A NUL byte in a record text was written into the header, where it ends the
// line for the reader: the list's closing brace was lost and the entries
// after it were swallowed. It is written as a blank, like a line break.
TEST_F(FuzzRegressionTest, NulInATextIsWrittenAsABlank) {
  Write("scene.hdr", "ENVI\nsamples = 2\n");
  CImageHeaderInfo header = Read();
  header.info.band_names = {std::string("a\0b", 3), "c"};
  header.info.class_lookup = {0, 255, 7};
  ASSERT_TRUE(header.SaveENVIHeader());

  const CImageHeaderInfo again = Read();
  EXPECT_EQ(again.info.band_names, (Names{"a b", "c"}));
  EXPECT_EQ(again.info.class_lookup, (std::vector<std::uint8_t>{0, 255, 7}));
  EXPECT_EQ(again.info.samples, 2);
}

}  // namespace
}  // namespace varnholt::test
