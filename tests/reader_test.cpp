/*
 * Tests CImageHeaderInfo::ReadImageHeaderInfo, which reads the .hdr text beside an image into the
 * `info` record. Most tests pass a header text to the fixture's Read, which writes it to a
 * temporary folder and reads it into the shared `object`, and then compare fields. Since `object`
 * outlives a single read, and fields a header does not name keep their values, loops that expect
 * defaults assign a fresh object first. The other tests cover failed reads, the process locale,
 * very large or odd input, and GDAL's error messages.
 */
#include <cpl_error.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "test_support.h"
#include "varnholt/image_header_info.h"

namespace {

using varnholt::test::TempDirTest;
namespace fs = std::filesystem;

class HeaderReader : public TempDirTest {
 protected:
  // Writes scene.img and a scene.hdr holding `header`, then reads it.
  bool Read(const std::string& header) {
    // The image content is a dummy; the tests look at what comes from the header.
    Write("scene.img", "data");
    Write("scene.hdr", header);
    return object.ReadImageHeaderInfo(Path("scene.img").c_str());
  }

  // GoogleTest builds a new fixture for each test, so this starts fresh per test but not per Read.
  CImageHeaderInfo object;
};

using Names = std::vector<std::string>;
using Reals = std::vector<double>;
using Bytes = std::vector<std::uint8_t>;

TEST_F(HeaderReader, ReadsEveryManagedKey) {
  ASSERT_TRUE(
      Read("ENVI\n"
           "description = {\n"
           "  Scene 12,\n"
           "  calibrated }\n"
           "samples = 640\n"
           "lines   = 480\n"
           "bands   = 3\n"
           "header offset = 0\n"
           "file type = ENVI Standard\n"
           "data type = 4\n"
           "interleave = bsq\n"
           "byte order = 1\n"
           "wavelength units = Micrometers\n"
           "reflectance scale factor = 10000.0\n"
           "band names = { Band 1, Band 2, Band 3 }\n"
           "spectra names = {grass, soil}\n"
           "wavelength = {0.45, 0.55,\n"
           " 1.0}\n"
           "classes = 2\n"
           "class names = {Unclassified, Water}\n"
           "class lookup = {0, 0, 0, 255, 0, 300}\n"
           "map info = {UTM, 1.0, 1.0, 600.0, 800.0, 30.0, 30.0, 33, North, WGS-84}\n"));
  const ST_ImageHeaderInfo& r = object.info;
  EXPECT_EQ(r.image_file, Path("scene.img"));
  // The line end is dropped and nothing put in its place; the two spaces are the indent of the
  // second header line.
  EXPECT_EQ(r.description, "Scene 12,  calibrated");
  EXPECT_EQ(r.samples, 640);
  EXPECT_EQ(r.lines, 480);
  EXPECT_EQ(r.bands, 3);
  EXPECT_EQ(r.file_type, "ENVI Standard");
  EXPECT_EQ(r.data_type, 4);
  EXPECT_EQ(r.interleave, "bsq");
  EXPECT_EQ(r.byte_order, 1);
  EXPECT_EQ(r.wavelength_units, "Micrometers");
  EXPECT_EQ(r.reflectance_scale_factor, 10000.0);
  EXPECT_EQ(r.band_names, (Names{"Band 1", "Band 2", "Band 3"}));
  EXPECT_EQ(r.spectra_names, (Names{"grass", "soil"}));
  EXPECT_EQ(r.wavelength, (Reals{0.45, 0.55, 1.0}));
  EXPECT_EQ(r.classes, 2);
  EXPECT_EQ(r.class_names, (Names{"Unclassified", "Water"}));
  // Values are reduced to a byte: 300 - 256 = 44.
  EXPECT_EQ(r.class_lookup, (Bytes{0, 0, 0, 255, 0, 44}));
}

// Items are trimmed, but empty ones count: "{}" gives one empty name and "{a, b,}" gives three
// names. Without a closing brace the opening one stays in the first item, hence "{a".
TEST_F(HeaderReader, ListValuesFollowTheCommasOnly) {
  const struct {
    const char* entry;
    Names names;
  } cases[] = {
      // A line that ends without a comma joins its last item to the next
      // line's first item, with nothing between them.
      {"band names = {\n a, b\nc, d}\n", {"a", "bc", "d"}},
      {"band names = {\n a, b\n c, d}\n", {"a", "b c", "d"}},
      {"band names = {}\n", {""}},
      {"band names = {a, b,}\n", {"a", "b", ""}},
      {"band names = {a,, b}\n", {"a", "", "b"}},
      {"band names = single\n", {"single"}},
      {"band names = {\n \"q\" x ,y}\n", {"\"q\" x", "y"}},
      // Never closed: every line to the end belongs to it, "{" included.
      {"band names = {a, b\nsamples = 9\n", {"{a", "bsamples = 9"}},
      // Two entries append, in file order.
      {"band names = {a}\nband names = {b, c}\n", {"a", "b", "c"}},
  };
  // The object need not be reset between rows, because each read replaces the lists.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    ASSERT_TRUE(Read(std::string("ENVI\n") + c.entry));
    EXPECT_EQ(object.info.band_names, c.names);
  }
}

// Numbers are read from the start of the text, so "12 pixels" is 12 and "x" is 0. Samples beyond
// 32 bits stop at the nearest limit, while byte order keeps the low byte: 256 becomes 0 and -1
// becomes 255. `default bands` must not change `bands`, whichever comes first. An empty wavelength
// list still has one item, which reads as 0.
TEST_F(HeaderReader, NumbersAndDuplicatesFollowTheLastEntry) {
  const struct {
    const char* header;
    std::int32_t samples;
    std::int32_t bands;
    int byte_order;
    Reals wavelength;
  } cases[] = {
      {"samples = 3\nsamples = 5\n", 5, 0, 0, {}},
      {"samples = 12 pixels\nbyte order = 256\n", 12, 0, 0, {}},
      {"samples = x\nbyte order = -1\n", 0, 0, 255, {}},
      {"samples = 99999999999\n", 2147483647, 0, 0, {}},
      {"samples = -99999999999\n", -2147483647 - 1, 0, 0, {}},
      {"Samples = 7\nBANDS = 4\n", 0, 0, 0, {}},  // other letter case: no managed key
      {"bands = 224\ndefault bands = {29, 20, 12}\n", 0, 224, 0, {}},
      {"default bands = {29, 20, 12}\nbands = 224\n", 0, 224, 0, {}},
      {"wavelength = {}\n", 0, 0, 0, {0.0}},
      {"wavelength = {1e3, 0x10, abc, -2.5}\n", 0, 0, 0, {1000.0, 16.0, 0.0, -2.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    // Rows that expect 0 for a key they do not name depend on this reset; otherwise the previous
    // row's value would remain.
    object = CImageHeaderInfo();
    ASSERT_TRUE(Read(std::string("ENVI\n") + c.header));
    EXPECT_EQ(object.info.samples, c.samples);
    EXPECT_EQ(object.info.bands, c.bands);
    EXPECT_EQ(object.info.byte_order, c.byte_order);
    EXPECT_EQ(object.info.wavelength, c.wavelength);
  }
}

// Text before an opening brace is dropped, so "some text {more}" leaves "more". Only the first "="
// splits key from value, and spaces inside the text survive while those at both ends go.
TEST_F(HeaderReader, TextValuesAreCleaned) {
  const struct {
    const char* header;
    const char* description;
  } cases[] = {
      {"description = some text {more}\n", "more"},
      {"description = {\n  line one,\n  line two}\n", "line one,  line two"},
      {"description =    plain, with = sign   \n", "plain, with = sign"},
      {"a description key = taken\n", "taken"},  // substring match on the key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    ASSERT_TRUE(Read(std::string("ENVI\n") + c.header));
    EXPECT_EQ(object.info.description, c.description);
  }
}

// The first line is skipped whatever it holds, even a valid entry: samples stays 0 while lines, on
// the second line, is read.
TEST_F(HeaderReader, FirstLineIsNeverRead) {
  ASSERT_TRUE(Read("samples = 5\nlines = 6\n"));
  EXPECT_EQ(object.info.samples, 0);
  EXPECT_EQ(object.info.lines, 6);
}

TEST_F(HeaderReader, ReadsEveryLineEnd) {
  for (const char* eol : {"\n", "\r\n", "\r"}) {
    // Prints the line end as a visible escape, since a raw "\r" would garble the trace.
    SCOPED_TRACE(testing::PrintToString(eol));
    const std::string e = eol;
    // Without a fresh object, a line end that was not recognised could pass on the values left by
    // the one before.
    object = CImageHeaderInfo();
    // The doubled line end puts an empty line between two entries, which must not end the reading.
    ASSERT_TRUE(Read("ENVI" + e + "samples = 5" + e + e + "band names = {" + e + "a," + e + "b}" +
                     e + "interleave = bil"));  // no line end at the very end
    EXPECT_EQ(object.info.samples, 5);
    EXPECT_EQ(object.info.band_names, (Names{"a", "b"}));
    EXPECT_EQ(object.info.interleave, "bil");
  }
}

// A header without entries is still a successful read: the lists are emptied and the image path is
// set, while single values stay as they were.
TEST_F(HeaderReader, EmptyOrFirstLineOnlyHeadersReadAsEmpty) {
  for (const char* header : {"", "ENVI", "ENVI\n"}) {
    SCOPED_TRACE(header);
    // Put back in each round, since the read before has cleared the list and set the path.
    object.info.band_names = {"stale"};
    object.info.samples = 42;
    object.info.image_file.clear();
    ASSERT_TRUE(Read(header));
    EXPECT_TRUE(object.info.band_names.empty());
    EXPECT_EQ(object.info.samples, 42);  // not named, so kept
    EXPECT_EQ(object.info.image_file, Path("scene.img"));
  }
}

// The second header names band names alone. Both lists are replaced, so wavelength becomes empty,
// while samples and interleave keep the first header's values.
TEST_F(HeaderReader, SecondReadReplacesListsAndKeepsUnnamedFields) {
  ASSERT_TRUE(Read("ENVI\nsamples = 5\ninterleave = bip\nband names = {a, b}\nwavelength = 1\n"));
  Write("other.dat", "x");
  Write("other.hdr", "ENVI\nband names = {c}\n");
  ASSERT_TRUE(object.ReadImageHeaderInfo(Path("other.dat").c_str()));
  EXPECT_EQ(object.info.band_names, (Names{"c"}));
  EXPECT_TRUE(object.info.wavelength.empty());
  EXPECT_EQ(object.info.samples, 5);
  EXPECT_EQ(object.info.interleave, "bip");
  EXPECT_EQ(object.info.image_file, Path("other.dat"));
}

TEST_F(HeaderReader, MissingHeaderLeavesTheRecordUntouched) {
  ASSERT_TRUE(Read("ENVI\nsamples = 5\nband names = {a, b}\n"));
  Write("lonely.img", "x");
  // Two ways to have no header: an image with none beside it, and a folder that does not exist.
  // Neither may change the image path.
  EXPECT_FALSE(object.ReadImageHeaderInfo(Path("lonely.img").c_str()));
  EXPECT_FALSE(object.ReadImageHeaderInfo(Path("missing/x.img").c_str()));
  EXPECT_EQ(object.info.image_file, Path("scene.img"));
  EXPECT_EQ(object.info.band_names, (Names{"a", "b"}));
  EXPECT_EQ(object.info.samples, 5);
}

// Choice made for safety: a read that fails leaves the record exactly as it
// was, lists included; it reads into a copy.
TEST_F(HeaderReader, UnreadableHeaderFailsWithTheRecordUnchanged) {
  Write("dir.img", "x");
  // A folder named dir.hdr exists but cannot be read as a file, which gives a read error that does
  // not depend on file permissions.
  fs::create_directory(Path("dir.hdr"));
  object.info.band_names = {"stale"};
  object.info.samples = 3;
  EXPECT_FALSE(object.ReadImageHeaderInfo(Path("dir.img").c_str()));
  EXPECT_EQ(object.info.band_names, std::vector<std::string>{"stale"});
  EXPECT_EQ(object.info.samples, 3);
  EXPECT_TRUE(object.info.image_file.empty());
}

// Restores the process locale when the test ends.
class ScopedLocale {
 public:
  // Copies the current name before the body calls setlocale again, which may overwrite the
  // returned buffer. If the new locale is missing, nothing has changed and the restore in the
  // destructor does no harm.
  explicit ScopedLocale(const char* name) : old_(std::setlocale(LC_ALL, nullptr)) {
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~ScopedLocale() { std::setlocale(LC_ALL, old_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string old_;
  bool ok_ = false;
};

TEST_F(HeaderReader, NumbersIgnoreTheHostLocale) {
  ScopedLocale locale("de_DE.UTF-8");
  if (!locale.ok()) GTEST_SKIP() << "no decimal-comma locale (de_DE.UTF-8) on this machine";
  // Makes sure the locale really has a decimal comma; without one the test would prove nothing.
  ASSERT_EQ(std::string(localeconv()->decimal_point), ",");
  ASSERT_TRUE(Read("ENVI\nwavelength = {0.45, 1,5}\nreflectance scale factor = 0.25\n"));
  // "1,5" is two items even here, because the comma separates list items and is not taken as a
  // decimal sign.
  EXPECT_EQ(object.info.wavelength, (Reals{0.45, 1.0, 5.0}));
  EXPECT_EQ(object.info.reflectance_scale_factor, 0.25);
}

TEST_F(HeaderReader, HostileHeadersReadWithoutHarm) {
  // Every byte but NUL, in a scrambled order.
  std::string binary;
  // 7919 and 255 share no factor, so any 255 steps in a row give each value from 1 to 255 once.
  // The largest product, 65535 * 7919, still fits a 32-bit int.
  for (int i = 0; i < 1 << 16; ++i) binary.push_back(static_cast<char>((i * 7919) % 255 + 1));
  std::string many;
  for (int i = 0; i < 20000; ++i)
    many += "key" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  many += "samples = 77\n";
  // Has no line end, so the whole two megabytes count as the first line.
  const std::string no_line_end =
      "ENVI" + std::string(1 << 20, 'x') + "=" + std::string(1 << 20, '{');
  const std::string unclosed = "ENVI\nband names = {" + std::string(100000, ',') + "\n";
  const struct {
    const char* name;
    std::string header;
  } cases[] = {
      {"binary", binary},
      {"many entries", "ENVI\n" + many},
      {"no line end", no_line_end},
      {"unclosed huge list", unclosed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    object = CImageHeaderInfo();
    EXPECT_TRUE(Read(c.header));
  }
  // Looks at the object left by the last row, so the unclosed list has to stay last in the table:
  // 100000 commas separate 100001 items.
  EXPECT_EQ(object.info.band_names.size(), 100001u);
  object = CImageHeaderInfo();
  ASSERT_TRUE(Read("ENVI\n" + many));
  // The entry after 20000 unknown keys must still be found.
  EXPECT_EQ(object.info.samples, 77);
}

// A global, because GDAL takes the handler as a plain function pointer, which cannot carry state
// of its own.
int gdal_messages = 0;
void CountingHandler(CPLErr, CPLErrorNum, const char*) {
  ++gdal_messages;
}

TEST_F(HeaderReader, GdalStaysSilent) {
  CPLErrorHandler previous = CPLSetErrorHandler(CountingHandler);
  gdal_messages = 0;
  Write("dir.img", "x");
  fs::create_directory(Path("dir.hdr"));
  CImageHeaderInfo probe;
  // The results are ignored here, as the messages are what counts: the calls cover an unreadable
  // header, a missing folder, a broken /vsizip/ path and an empty path.
  probe.ReadImageHeaderInfo(Path("dir.img").c_str());
  probe.ReadImageHeaderInfo(Path("missing/none.img").c_str());
  probe.ReadImageHeaderInfo("/vsizip/not-a-zip.zip/x.img");
  probe.ReadImageHeaderInfo("");
  // Put back before the check, so that later tests do not run with the counting handler.
  CPLSetErrorHandler(previous);
  EXPECT_EQ(gdal_messages, 0);
}

}  // namespace
