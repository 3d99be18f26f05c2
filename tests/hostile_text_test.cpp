// Headers that are not what they claim to be: NUL bytes, lines the line
// reader cannot give back, other formats' ".hdr" files. None of them may be
// read as a partial record or rewritten from one.

#include <cpl_conv.h>
#include <malloc.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "test_support.h"
#include "varnholt/image_header_info.h"

namespace varnholt::test {
namespace {

using namespace std::string_literals;

// A record that no header of the table holds, to see whether a failed read
// changed it.
ST_ImageHeaderInfo Sentinel() {
  ST_ImageHeaderInfo record;
  record.image_file = "before.img";
  record.description = "before";
  record.samples = 11;
  record.lines = 12;
  record.bands = 13;
  record.interleave = "bip";
  record.byte_order = 1;
  record.reflectance_scale_factor = 3.5;
  record.band_names = {"a", "b"};
  record.wavelength = {1.5};
  record.class_lookup = {9};
  return record;
}

bool SameRecord(const ST_ImageHeaderInfo& a, const ST_ImageHeaderInfo& b) {
  const auto fields = [](const ST_ImageHeaderInfo& r) {
    return std::tie(r.image_file, r.description, r.samples, r.lines, r.bands, r.file_type,
                    r.data_type, r.interleave, r.byte_order, r.classes, r.wavelength_units,
                    r.reflectance_scale_factor, r.band_names, r.spectra_names, r.wavelength,
                    r.class_names, r.class_lookup);
  };
  return fields(a) == fields(b);
}

// The first bytes of an Analyze 7.5 header (348 bytes, little endian):
// sizeof_hdr, data_type, db_name, extents, regular, then the image
// dimensions. Such a file lies beside brain.img as brain.hdr.
std::string AnalyzeHeader() {
  std::string bytes(348, '\0');
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put32(0, 348);
  bytes.replace(4, 4, "dsr ");
  bytes.replace(14, 9, "brain = 1");  // text with "=" in db_name
  put32(32, 16384);
  bytes[38] = 'r';
  put32(40, 4);  // dim[0] and dim[1] as 16-bit pairs
  put32(44, 64 | (64u << 16));
  bytes.replace(148, 13, "samples = 99\n");  // descrip, as a careless tool fills it
  return bytes;
}

std::string NulAt(std::string text, std::size_t at) {
  text.insert(at, 1, '\0');
  return text;
}

constexpr const char* kScene =
    "ENVI\nsamples = 10\nlines = 5\nbands = 3\nband names = {\n a,\n b, c}\n"
    "map info = {UTM, 1, 1}\n";

class HostileText : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Write("scene.img", "data");
  }
};

TEST_F(HostileText, HeadersThatAreNotEnviTextAreNeitherReadNorRewritten) {
  std::string far_nul = std::string(kScene) + "note = " + std::string(40000, 'x') + "\n";
  far_nul = NulAt(far_nul, far_nul.size() - 2);  // beyond the text stream's first chunk
  const struct {
    const char* name;
    std::string header;
    bool read;  // ReadImageHeaderInfo succeeds
    bool save;  // SaveENVIHeader rewrites it
  } cases[] = {
      // The failure first reported: the empty line holds a NUL, the line
      // reader stops there, and the entries after it were lost on a rewrite.
      {"line beginning with NUL",
       "ENVI\nsamples = 10\n\0\nlines = 5\nbands = 3\nmap info = {UTM, 1, 1}\n"s, false, false},
      {"NUL inside a value", NulAt(kScene, 17), false, false},
      {"NUL inside a brace value", NulAt(kScene, 60), false, false},
      {"NUL in the first line", NulAt(kScene, 2), false, false},
      {"NUL as the first byte", NulAt(kScene, 0), false, false},
      {"NUL as the last byte", NulAt(kScene, std::string(kScene).size()), false, false},
      {"NUL far into the file", far_nul, false, false},
      {"NUL alone", std::string(1, '\0'), false, false},
      {"Analyze 7.5 header", AnalyzeHeader(), false, false},
      // Read as an empty record (no line holds "="), as before, but never
      // rewritten into ENVI lines.
      {"ESRI header", "BYTEORDER I\nLAYOUT BIL\nNROWS 5\nNCOLS 10\nNBANDS 3\nNBITS 16\n", true,
       false},
      {"no ENVI first line", "samples = 10\nlines = 5\n", true, false},
      {"empty", "", true, false},
      {"byte-order mark and lower case",
       "\xEF\xBB\xBF"
       "envi\nsamples = 10\n",
       true, true},
      {"mixed case", "Envi\nsamples = 10\n", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("scene.hdr", c.header);
    CImageHeaderInfo header;
    header.info = Sentinel();
    EXPECT_EQ(header.ReadImageHeaderInfo(Path("scene.img").c_str()), c.read);
    if (!c.read) {
      EXPECT_TRUE(SameRecord(header.info, Sentinel())) << "a failed read changed info";
    }

    header.info = Sentinel();
    header.info.image_file = Path("scene.img");
    EXPECT_EQ(header.SaveENVIHeader(), c.save);
    if (!c.save) {
      EXPECT_TRUE(ReadFileBytes(Path("scene.hdr")) == c.header) << "the header was changed";
    }
  }
}

// GDAL's line reader gives up on a line over 100 MB and returns null, as at
// the end of the file; the entries after such a line must not be lost.
TEST_F(HostileText, LineOverTheLineReaderLimitIsNeitherReadNorRewritten) {
  const std::string header =
      "ENVI\nsamples = 10\nnote = " + std::string(101 << 20, 'x') + "\nlines = 5\n";
  Write("scene.hdr", header);
  CImageHeaderInfo object;
  object.info = Sentinel();
  EXPECT_FALSE(object.ReadImageHeaderInfo(Path("scene.img").c_str()));
  EXPECT_TRUE(SameRecord(object.info, Sentinel()));
  object.info.image_file = Path("scene.img");
  EXPECT_FALSE(object.SaveENVIHeader());
  EXPECT_TRUE(ReadFileBytes(Path("scene.hdr")) == header);
}

// Bytes the allocator has handed out and not had back, mapped blocks included.
std::size_t AllocatedBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// GDAL's line reader keeps a buffer the size of the longest line it read;
// every call of the library frees it before it returns.
TEST_F(HostileText, NoCallKeepsTheLineReaderBuffer) {
  constexpr std::size_t kLine = 16 << 20;
  Write("scene.hdr", "ENVI\nsamples = 1\nnote = " + std::string(kLine, 'x') + "\n");
  Write("walk.hdr", "band names = {\n" + std::string(kLine, 'y') + "}\n");
  CPLReadLine(nullptr);
  const std::size_t before = AllocatedBytes();
  if (before == 0) GTEST_SKIP() << "the allocator reports no statistics (sanitizer build)";
  CImageHeaderInfo header;
  ASSERT_TRUE(header.ReadImageHeaderInfo(Path("scene.img").c_str()));
  EXPECT_LT(AllocatedBytes(), before + kLine / 4) << "after ReadImageHeaderInfo";
  ASSERT_TRUE(header.SaveENVIHeader());
  EXPECT_LT(AllocatedBytes(), before + kLine / 4) << "after SaveENVIHeader";
  FILE* stream = std::fopen(Path("walk.hdr").c_str(), "r");
  ASSERT_NE(stream, nullptr);
  ASSERT_NE(CPLReadLine(stream), nullptr);
  CPLReadLine(nullptr);
  EXPECT_TRUE(header.ReadToSingleInfoEnd("band names = {", stream));
  EXPECT_LT(AllocatedBytes(), before + kLine / 4) << "after ReadToSingleInfoEnd";
  std::fclose(stream);
}

}  // namespace
}  // namespace varnholt::test
