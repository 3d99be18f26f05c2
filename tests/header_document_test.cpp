/*
 * Reads ENVI headers into a HeaderDocument and checks its three views of the same bytes: the
 * record, the list of entries with their line numbers, and the extras that the record has no
 * member for. The tests enter at three levels: ParseHeaderDocument takes text, ReadHeaderDocument
 * takes the path of a header, and OpenHeaderDocument takes the path of an image or a header and
 * finds the header itself. Results are compared with the exported ReadHeader or with tables
 * written out by hand. Each test writes its files into its own directory first.
 */
#include "header/header_document.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "header/reader.h"
#include "test_support.h"

namespace varnholt {
namespace {

using test::TempDirTest;
using ::testing::ElementsAre;

class HeaderDocumentTest : public TempDirTest {};

constexpr char kHeader[] =
    "ENVI\n"
    "description = {\n"
    "  two lines,\n"
    "  of text}\n"
    "samples = 3\n"
    "; a comment\n"
    "lines   = 2\n"
    "bands = 1\n"
    "header offset = 4\n"
    "data type = 4\n"
    "fwhm = {1, 2, 3}\n"
    "bbl = {1, 0, 1}\n"
    "data ignore value = -9999\n"
    "z plot titles = {Wavelength, Reflectance}\n"
    "byte order = 1\n"
    "Samples = 9\n"
    "header offset = 8\n";

// The record, the entries and the extras come from one read of the bytes,
// and the record is the one the exported reader gives for the same file.
TEST_F(HeaderDocumentTest, GivesRecordEntriesAndExtrasOfOneRead) {
  // 32 bytes are the header offset of 8 plus 3 samples x 2 lines x 1 band of 4 bytes.
  Write("scene.img", std::string(32, '\0'));
  Write("scene.hdr", kHeader);
  HeaderDocument document;
  ASSERT_TRUE(ReadHeaderDocument(Path("scene.hdr"), document).ok());
  EXPECT_EQ(document.bytes, kHeader);
  EXPECT_EQ(document.first_line, "ENVI");

  // Starts from the record of a new object, so members the header does not mention hold the
  // defaults, such as a scale factor of 1.
  ST_ImageHeaderInfo read = CImageHeaderInfo().info;
  ASSERT_TRUE(ReadHeader(Path("scene.img").c_str(), read).ok());
  test::ExpectSameValues(document.info, read);

  const struct {
    std::size_t line, last_line;
    std::string key, normalised_key, raw_value;
    bool managed;
  } entries[] = {
      {2, 4, "description", "description", "{\n  two lines,\n  of text}", true},
      {5, 5, "samples", "samples", "3", true},
      {7, 7, "lines", "lines", "2", true},
      {8, 8, "bands", "bands", "1", true},
      {9, 9, "header offset", "header_offset", "4", false},
      {10, 10, "data type", "data_type", "4", true},
      {11, 11, "fwhm", "fwhm", "{1, 2, 3}", false},
      {12, 12, "bbl", "bbl", "{1, 0, 1}", false},
      {13, 13, "data ignore value", "data_ignore_value", "-9999", false},
      {14, 14, "z plot titles", "z_plot_titles", "{Wavelength, Reflectance}", false},
      {15, 15, "byte order", "byte_order", "1", true},
      {16, 16, "Samples", "Samples", "9", false},
      {17, 17, "header offset", "header_offset", "8", false},
  };
  // Must hold before the loop, which uses one index for both lists.
  ASSERT_EQ(document.entries.size(), std::size(entries));
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    SCOPED_TRACE(entries[i].key);
    const DocumentEntry& entry = document.entries[i];
    EXPECT_EQ(entry.line, entries[i].line);
    EXPECT_EQ(entry.last_line, entries[i].last_line);
    EXPECT_EQ(entry.key, entries[i].key);
    EXPECT_EQ(entry.normalised_key, entries[i].normalised_key);
    // The raw value keeps braces and line breaks as written, unlike the cleaned values that go
    // into the record and the extras.
    EXPECT_EQ(entry.RawValue(), entries[i].raw_value);
    EXPECT_EQ(entry.row != nullptr, entries[i].managed);
  }
  // The last entry of a key wins, as it does for the record.
  EXPECT_EQ(document.header_offset, 8);
  EXPECT_EQ(document.data_ignore_value, -9999.0);
  EXPECT_THAT(*document.fwhm, ElementsAre(1.0, 2.0, 3.0));
  EXPECT_THAT(*document.bbl, ElementsAre(1.0, 0.0, 1.0));
  EXPECT_THAT(*document.z_plot_titles, ElementsAre("Wavelength", "Reflectance"));
  EXPECT_FALSE(document.has_scale_factor);
  EXPECT_EQ(document.info.samples, 3);  // "Samples" is no managed key
}

TEST_F(HeaderDocumentTest, AbsentExtrasAreNone) {
  // An extra that is missing or unreadable is empty and not zero, so a caller can tell "no header
  // offset" from "header offset = 0".
  const HeaderDocument document = ParseHeaderDocument("ENVI\nsamples = 2\ndata ignore value = x\n");
  EXPECT_FALSE(document.header_offset);
  EXPECT_FALSE(document.data_ignore_value);  // not a number as a whole
  EXPECT_FALSE(document.fwhm);
  EXPECT_FALSE(document.bbl);
  EXPECT_FALSE(document.z_plot_titles);
}

// What the faces refuse, with the line where it is known.
TEST_F(HeaderDocumentTest, OpeningRefusesWhatIsNoEnviHeader) {
  Write("scene.img", "data");
  // `nul_line` counts from 1 and is 0 when the text has no zero byte; in the second case the zero
  // byte is in the third line. That string passes its length, or it would end at the zero byte.
  const struct {
    std::string text;
    Reason reason;
    std::size_t nul_line;
  } cases[] = {
      {"ENVI\nsamples = 2\n", Reason::kOk, 0},
      {std::string("ENVI\nsamples = 2\nli\0es = 3\n", 26), Reason::kNotText, 3},
      {"ncols 2\nnrows 3\n", Reason::kNotEnvi, 0},
      {"", Reason::kNotEnvi, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Write("scene.hdr", c.text);
    OpenedHeader opened;
    EXPECT_EQ(OpenHeaderDocument(Path("scene.img"), opened).reason, c.reason);
    // The line and the located path are filled in on refusal too, so that a message can point at
    // the place.
    EXPECT_EQ(opened.document.nul_line, c.nul_line);
    EXPECT_FALSE(opened.header_given);
    EXPECT_EQ(opened.located.path, Path("scene.hdr"));
  }
  Write("scene.hdr", "ENVI\nsamples = 2\n");
  OpenedHeader opened;
  // When the path given is the header itself, `header_given` is set and the record's image_file
  // holds the header's path.
  ASSERT_TRUE(OpenHeaderDocument(Path("scene.hdr"), opened).ok());
  EXPECT_TRUE(opened.header_given);
  EXPECT_EQ(opened.document.info.image_file, Path("scene.hdr"));
  // Only a regular file is read.
  EXPECT_EQ(ReadHeaderDocument(dir_.string(), opened.document).reason, Reason::kIsDirectory);
}

}  // namespace
}  // namespace varnholt
