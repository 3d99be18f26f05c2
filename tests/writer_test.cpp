/*
 * Checks header rewriting end to end by comparing bytes. A typical test puts an old ENVI header
 * beside a small data file in a temporary directory, saves a record through SaveENVIHeader, and
 * compares the resulting file with the full expected text. The expected texts share one order: the
 * first line as it was, managed entries where the old header had them, supplementary lines for
 * missing keys, then the carried-over entries. Several tests also read the result back, to show
 * that the written layout parses to the same values. The last two tests drive ReadToSingleInfoEnd
 * directly on a C stream.
 */
#include <cpl_conv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"
#include "varnholt/image_header_info.h"

namespace varnholt::test {
namespace {

// What the supplementary lines add for a record with empty texts and lists
// when the old header named none of their keys.
const std::string kSupplement = "wavelength units = \nreflectance scale factor = 1.\nclasses = 0\n";

// Fixture around the pair scene.img and scene.hdr. The shared stem matters: the header is located
// from the data file's path, so the helpers set or pass the path of scene.img and then look at
// scene.hdr.
class WriterTest : public TempDirTest {
 protected:
  // GDAL lists the siblings of an existing data file only.
  void SetUp() override {
    // The base set-up runs first, because Write places its file in the directory the base fixture
    // provides.
    TempDirTest::SetUp();
    Write("scene.img", "data");
  }

  // Writes `old_header` as scene.hdr, saves `record` over it and returns the
  // header as written.
  std::string Save(const std::string& old_header, ST_ImageHeaderInfo record) {
    // Replaces the scene.hdr of an earlier call, so a test can call Save in a loop over its cases.
    Write("scene.hdr", old_header);
    CImageHeaderInfo header;
    // The old header is not read into the record first. A field the test leaves alone is therefore
    // saved at its default, not at the old header's value.
    header.info = std::move(record);
    header.info.image_file = Path("scene.img");
    // EXPECT_TRUE, since the ASSERT macros return without a value and so do not compile in a
    // function that returns a string. After a failed save the caller still gets the file's bytes.
    EXPECT_TRUE(header.SaveENVIHeader());
    return ReadFileBytes(Path("scene.hdr"));
  }

  // Reads the header through the data file's path, as a later user of the scene would. A failed
  // read is reported, but the object is returned all the same.
  CImageHeaderInfo ReadBack() {
    CImageHeaderInfo header;
    EXPECT_TRUE(header.ReadImageHeaderInfo(Path("scene.img").c_str()));
    return header;
  }

  std::vector<std::string> DirectoryEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    // directory_iterator gives no fixed order, and callers compare the result with a literal list.
    std::sort(names.begin(), names.end());
    return names;
  }
};

// For each name, NAME.hdr is copied to scene.hdr, read, changed and saved, and the result must
// equal NAME.expected.hdr. Unlike Save, this starts from the record as read, so fields the change
// leaves alone keep the old header's values.
TEST_F(WriterTest, GoldenFilesAreReproducedByteForByte) {
  const struct {
    const char* name;
    std::function<void(CImageHeaderInfo&)> change;
  } cases[] = {
      {"worked_example",
       [](CImageHeaderInfo& header) {
         // The record of the worked example, set field by field, not as read.
         ST_ImageHeaderInfo& r = header.info;
         r.description = "Scene 12, resampled";
         r.samples = 320;
         r.lines = 240;
         r.bands = 3;
         r.file_type = "ENVI Standard";
         r.data_type = 4;
         r.interleave = "bil";
         r.byte_order = 0;
         r.classes = 0;
         r.wavelength_units = "Nanometers";
         r.reflectance_scale_factor = 100;
         r.band_names = {"Red", "Green", "NIR"};
         r.spectra_names.clear();
         r.wavelength = {650, 550, 832.5};
         r.class_names.clear();
         r.class_lookup.clear();
       }},
      // CRLF line ends, no final line end, a comment, one-line brace lists,
      // a repeated list key, default bands and a key in capitals.
      {"merge_layouts",
       [](CImageHeaderInfo& header) {
         header.info.interleave = "bil";
         header.info.band_names = {"Red", "Green", "NIR edge"};
         // The line break inside this text has to come out as a blank, because the description is
         // written on a single line.
         header.info.description = "Calibrated\nscene";
       }},
      // A spectral library of one spectrum, rewritten as read: its one-item
      // lists keep their braces.
      {"one_item_lists", [](CImageHeaderInfo&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = std::string(VARNHOLT_TEST_DATA_DIR) + "/" + c.name;
    // The save works on this copy, so the files in the test data directory stay as they are.
    Write("scene.hdr", ReadFileBytes(data + ".hdr"));
    CImageHeaderInfo header;
    ASSERT_TRUE(header.ReadImageHeaderInfo(Path("scene.img").c_str()));
    c.change(header);
    ASSERT_TRUE(header.SaveENVIHeader());
    EXPECT_EQ(ReadFileBytes(Path("scene.hdr")), ReadFileBytes(data + ".expected.hdr"));
    // Saving also resets the factor in the record, in step with the "reflectance scale factor =
    // 1." it writes. The worked example sets 100 beforehand, so there the reset is visible.
    EXPECT_EQ(header.info.reflectance_scale_factor, 1.0);
  }
}

// Each row pairs an old entry with one change to a default record and the lines expected in its
// place. An empty list removes its entry altogether, while an empty description or units text
// still writes the key. The old spacing of a scalar line is not kept: "lines   = 480" becomes
// "lines =   240".
TEST_F(WriterTest, EveryManagedRowIsComposedFromTheRecord) {
  const struct {
    const char* old_entry;
    std::function<void(ST_ImageHeaderInfo&)> set;
    const char* written;  // after "ENVI\n"
  } cases[] = {
      {"description = {\n  old text}\n", [](auto& r) { r.description = "new, text"; },
       "description = {\n  new, text}\n"},
      {"description = {\n a,\n b }\n", [](auto& r) { r.description = ""; },
       "description = {\n  }\n"},
      {"samples = 640\n", [](auto& r) { r.samples = 320; }, "samples = 320\n"},
      {"lines   = 480\n", [](auto& r) { r.lines = 240; }, "lines =   240\n"},
      {"bands = 1\n", [](auto& r) { r.bands = 3; }, "bands =   3\n"},
      {"file type = ENVI\n", [](auto& r) { r.file_type = "ENVI Standard"; },
       "file type = ENVI Standard\n"},
      {"data type = 4\n", [](auto& r) { r.data_type = 12; }, "data type = 12\n"},
      {"interleave = bsq\n", [](auto& r) { r.interleave = "bil"; }, "interleave = bil\n"},
      {"byte order = 0\n", [](auto& r) { r.byte_order = 255; }, "byte order = 255\n"},
      {"wavelength units = nm\n", [](auto& r) { r.wavelength_units = ""; },
       "wavelength units = \nreflectance scale factor = 1.\nclasses = 0\n"},
      {"reflectance scale factor = 100.0\n", [](auto& r) { r.reflectance_scale_factor = 100; },
       "reflectance scale factor = 1.\nwavelength units = \nclasses = 0\n"},
      {"band names = {\n a, b,\n c}\n",
       [](auto& r) {
         // The old list covers two lines after its opening one. Both go, and the new items share a
         // single line.
         r.band_names = {"Red", "Green"};
       },
       "band names = {\nRed, Green}\n"},
      {"band names = {\n a, b}\n", [](auto& r) { r.band_names = {"Red"}; },
       "band names = {\nRed}\n"},
      {"band names = {\n a, b}\n", [](auto&) {}, ""},
      {"spectra names = {  \n a, b}\n",
       [](auto& r) {
         // The two blanks after the brace are kept: an opening line that ends in "{" and blanks is
         // written back as it stands.
         r.spectra_names = {"grass", "sand"};
       },
       "spectra names = {  \ngrass, sand}\n"},
      {"spectra names = {\n a}\n", [](auto& r) { r.spectra_names = {"grass"}; },
       "spectra names = {\ngrass}\n"},
      {"wavelength = {\n 1, 2}\n",
       [](auto& r) {
         // Whole values keep a trailing point and exponents have three digits: 650 gives "650.",
         // 832.5 stays "832.5" and 0.05 gives "5.e-002".
         r.wavelength = {650, 832.5, 0.05};
       },
       "wavelength = {\n650., 832.5, 5.e-002}\n"},
      {"wavelength = {\n 1, 2}\n", [](auto& r) { r.wavelength = {1e10}; },
       "wavelength = {\n1.e+010}\n"},
      {"classes = 2\n", [](auto& r) { r.classes = -1; },
       "classes = -1\nwavelength units = \nreflectance scale factor = 1.\n"},
      {"class names = {\n a, b}\n",
       [](auto& r) {
         r.class_names = {"water", "land"};
       },
       "class names = {\nwater, land}\n"},
      {"class names = {\n a, b}\n", [](auto& r) { r.class_names = {"water"}; },
       "class names = {\nwater}\n"},
      {"class lookup = {\n 0, 0, 0}\n", [](auto& r) { r.class_lookup = {7}; },
       "class lookup = {\n7}\n"},
      {"class lookup = {\n 0, 0, 0}\n", [](auto&) {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old_entry);
    // A fresh record for each row, so nothing set for one key shows up in the next row's output.
    ST_ImageHeaderInfo record;
    c.set(record);
    std::string expected = std::string("ENVI\n") + c.written;
    // The rows for units, scale factor and classes list their supplementary lines themselves,
    // because the key already present is composed in its place and not added again. Those three
    // texts contain "classes = "; the other rows do not and get the whole supplement.
    if (expected.find("classes = ") == std::string::npos) expected += kSupplement;
    EXPECT_EQ(Save(std::string("ENVI\n") + c.old_entry, record), expected);
  }
}

TEST_F(WriterTest, ManagedEntriesComeFirstThenSupplementaryLinesThenTheRest) {
  ST_ImageHeaderInfo record;
  record.samples = 5;
  // The old header has no wavelength entry, so this list is added among the supplementary lines,
  // between the scale factor and the classes. That is why the expected text cannot use
  // kSupplement.
  record.wavelength = {1, 2};
  // Keys are case-sensitive here: "Samples = 9" is carried to the end as an unmanaged entry, while
  // "samples = 1" is replaced by 5.
  const std::string written =
      Save("ENVI\nsensor type = Unknown\nSamples = 9\nsamples = 1\nheader offset = 0\n", record);
  EXPECT_EQ(written, "ENVI\nsamples = 5\n" + std::string("wavelength units = \n") +
                         "reflectance scale factor = 1.\nwavelength = {\n1., 2.}\nclasses = 0\n"
                         "sensor type = Unknown\nSamples = 9\nheader offset = 0\n");
}

TEST_F(WriterTest, FirstLineIsWrittenBackAsItWas) {
  // The byte order mark and "ENVI" are separate literals because a hex escape takes every hex
  // digit that follows: in "\xBFENVI" the E would become part of the escape.
  const char* first_lines[] = {"ENVI", "envi",
                               "\xEF\xBB\xBF"
                               "ENVI",
                               "ENVI  {", "Envi = 3"};
  for (const char* first : first_lines) {
    SCOPED_TRACE(first);
    // Even "Envi = 3" is copied and not handled as an entry, despite its equals sign.
    EXPECT_EQ(Save(std::string(first) + "\n", {}), std::string(first) + "\n" + kSupplement);
  }
}

TEST_F(WriterTest, LinesWithoutEqualsOutsideBracesAreDropped) {
  const std::string old_header =
      "ENVI\n\n; a comment\nstray text\n"
      "; comment = with an equals sign\n"
      "band names = Red,\n Green\n"  // no "{": the second line is a line of its own
      "\n";
  // The record is empty, so the band names entry goes as well, and " Green" has no equals sign to
  // save it. The second comment survives because its equals sign makes it an entry with an
  // unmanaged key.
  EXPECT_EQ(Save(old_header, {}), "ENVI\n" + kSupplement + "; comment = with an equals sign\n");
}

// Within an open brace value, a line with an equals sign still belongs to that value. So "600.0 =
// x" travels with map info, and "bands = 7" stays inside the unclosed rpc info instead of being
// replaced as a managed key. Trailing blanks are kept, and the last line gains the line feed it
// lacked.
TEST_F(WriterTest, UnmanagedEntriesMoveToTheEndWithAllTheirLines) {
  const std::string old_header =
      "ENVI\n"
      "map info = {UTM, 1.0,\n  600.0 = x,\n 33}\n"
      "samples = 1\n"
      "z plot titles = {a,\n b}   \n"
      "rpc info = {\n never closed\n  bands = 7";
  ST_ImageHeaderInfo record;
  record.samples = 2;
  EXPECT_EQ(Save(old_header, record), "ENVI\nsamples = 2\n" + kSupplement +
                                          "map info = {UTM, 1.0,\n  600.0 = x,\n 33}\n"
                                          "z plot titles = {a,\n b}   \n"
                                          "rpc info = {\n never closed\n  bands = 7\n");
}

TEST_F(WriterTest, ManagedEntryLeftOpenAtTheEndIsReplacedWhole) {
  ST_ImageHeaderInfo record;
  record.band_names = {"a", "b"};
  // The brace is never closed, so "samples = 3" counts as part of the old list and disappears with
  // it; no samples line is written.
  EXPECT_EQ(Save("ENVI\nband names = {\n x,\n samples = 3", record),
            "ENVI\nband names = {\na, b}\n" + kSupplement);
}

TEST_F(WriterTest, EveryLineEndsInALineFeedWhateverTheOldLineEnds) {
  const char* old_headers[] = {
      "ENVI\r\nsamples = 1\r\nmap info = {a,\r\n b}\r\n",
      "ENVI\rsamples = 1\rmap info = {a,\r b}\r",
      "ENVI\nsamples = 1\r\nmap info = {a,\r b}",
  };
  ST_ImageHeaderInfo record;
  record.samples = 4;
  for (const char* old_header : old_headers) {
    SCOPED_TRACE(old_header);
    // One expected text serves all three inputs: CRLF, lone CR, and a mixture without a final line
    // end.
    EXPECT_EQ(Save(old_header, record),
              "ENVI\nsamples = 4\n" + kSupplement + "map info = {a,\n b}\n");
  }
}

// Covers both ways text reaches the file: composed from the record (description, band names) and
// copied from the old header (note). Neither may be used as a printf format, or the percent
// sequences would be taken as conversions.
TEST_F(WriterTest, PercentSignsAreWrittenAsText) {
  ST_ImageHeaderInfo record;
  record.description = "100% %s %n %d";
  record.band_names = {"%x", "50%"};
  const std::string written =
      Save("ENVI\ndescription = {\n x}\nband names = {\n a}\nnote = %s%s%n\n", record);
  EXPECT_EQ(written, "ENVI\ndescription = {\n  100% %s %n %d}\nband names = {\n%x, 50%}\n" +
                         kSupplement + "note = %s%s%n\n");
}

TEST_F(WriterTest, DescriptionReadFromSeveralLinesIsWrittenOnOne) {
  Write("scene.hdr", "ENVI\ndescription = {\n  Scene 12,\n  calibrated\n  twice }\n");
  CImageHeaderInfo header;
  ASSERT_TRUE(header.ReadImageHeaderInfo(Path("scene.img").c_str()));
  // The read joined the three lines with their leading blanks kept and the outer blanks removed,
  // giving "Scene 12,  calibrated  twice". The writer then puts its own two-blank indent in front.
  ASSERT_TRUE(header.SaveENVIHeader());
  EXPECT_EQ(ReadFileBytes(Path("scene.hdr")),
            "ENVI\ndescription = {\n  Scene 12,  calibrated  twice}\n" + kSupplement);
}

// Choice made for safety: an opening line that already carries a value, or has no
// brace, is not written again; a fresh "key = {" line takes its place, so the
// next read sees the new value instead of a duplicate of the old one.
TEST_F(WriterTest, OpeningLineCarryingAValueIsReplacedByAFreshOne) {
  const struct {
    const char* old_entry;
    const char* written;
  } cases[] = {
      {"band names = {a, b}\n", "band names = {\nRed, Green}\n"},
      {"band names = a, b\n", "band names = {\nRed, Green}\n"},
      {"band names = { a,\n b}\n", "band names = {\nRed, Green}\n"},
      {"band names = {\ta,\n b}\n", "band names = {\nRed, Green}\n"},
      {"band names = {} \n", "band names = {\nRed, Green}\n"},
      {"band names={\n a}\n", "band names={\nRed, Green}\n"},  // ends in "{": kept
      {"band names = {   \n a}\n", "band names = {   \nRed, Green}\n"},
      // A "}" before the "{": the old line opens nothing, so the items after
      // it would be read as lines of their own and lost.
      {"band names = }{\n a}\n", "band names = {\nRed, Green}\n"},
      {"description = }{\n x}\n", "description = {\n  Red, Green}\n"},
      {"description = one line\n", "description = {\n  Red, Green}\n"},
      {"description = {one line}\n", "description = {\n  Red, Green}\n"},
      {"description = {Scene 12,\n calibrated}\n", "description = {\n  Red, Green}\n"},
      {"wavelength = {1, 2}\n", "wavelength = {\n1., 2.}\n"},
      {"spectra names = {a, b}\n", "spectra names = {\nRed, Green}\n"},
      {"class names = {a, b}\n", "class names = {\nRed, Green}\n"},
      {"class lookup = {0, 0, 0}\n", "class lookup = {\n1, 2}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old_entry);
    ST_ImageHeaderInfo record;
    record.description = "Red, Green";
    // These lists and the description all come out as "Red, Green", so the rows of the table can
    // share one set of values.
    record.band_names = record.spectra_names = record.class_names = {"Red", "Green"};
    record.wavelength = {1, 2};
    record.class_lookup = {1, 2};
    const std::string written = Save(std::string("ENVI\n") + c.old_entry, record);
    // The lists the old header did not name are added after the units line, so cutting there
    // leaves only the entry under test.
    EXPECT_EQ(written.substr(0, written.find("wavelength units")),
              std::string("ENVI\n") + c.written);
    // Reading back shows that the new lines form one complete list, with no old items mixed in and
    // none lost.
    const CImageHeaderInfo back = ReadBack();
    // The lists are optional keys, so each is in the header either way.
    if (std::string(c.old_entry).rfind("description", 0) == 0) {
      EXPECT_EQ(back.info.description, "Red, Green");
    }
    EXPECT_EQ(back.info.band_names, record.band_names);
    EXPECT_EQ(back.info.spectra_names, record.spectra_names);
    EXPECT_EQ(back.info.class_names, record.class_names);
    EXPECT_EQ(back.info.wavelength, record.wavelength);
    EXPECT_EQ(back.info.class_lookup, record.class_lookup);
  }
}

// Choice made for safety: default bands holds a list of band numbers, not the
// band count, so it is carried over like any unmanaged entry.
TEST_F(WriterTest, DefaultBandsIsCarriedOverUnchanged) {
  ST_ImageHeaderInfo record;
  record.bands = 29;
  // "default bands" contains "bands" but does not begin with it, so it is not taken for the
  // managed key.
  EXPECT_EQ(Save("ENVI\nbands = 29\ndefault bands = {29, 20, 12}\n", record),
            "ENVI\nbands =   29\n" + kSupplement + "default bands = {29, 20, 12}\n");
  EXPECT_EQ(ReadBack().info.bands, 29);
}

// Choice made for safety: a managed key met again after its lines were composed
// is dropped, so a list is not doubled by every save.
TEST_F(WriterTest, RepeatedManagedKeyIsComposedOnce) {
  ST_ImageHeaderInfo record;
  record.samples = 5;
  record.band_names = {"x", "y"};
  // The first occurrence of a key fixes its place, so band names stay ahead of samples.
  // "samples_per_line" begins with "samples" and is treated as another repeat of it, so it is
  // absent from the expected text.
  const std::string old_header =
      "ENVI\nband names = {\n a}\nsamples = 1\nband names = {\n b}\nsamples = 2\n"
      "samples_per_line = 3\n";
  const std::string expected = "ENVI\nband names = {\nx, y}\nsamples = 5\n" + kSupplement;
  EXPECT_EQ(Save(old_header, record), expected);
  CImageHeaderInfo back = ReadBack();
  EXPECT_EQ(back.info.band_names, record.band_names);
  // Saving what was just read must reproduce the same bytes, so repeated saves do not make the
  // header grow.
  ASSERT_TRUE(back.SaveENVIHeader());
  EXPECT_EQ(ReadFileBytes(Path("scene.hdr")), expected);
}

// Choice made for safety: a line break inside a record text becomes a blank, so
// the text cannot start an entry of its own in the header.
TEST_F(WriterTest, LineBreaksInRecordTextsBecomeBlanks) {
  ST_ImageHeaderInfo record;
  record.description = "first\nsamples = 99";
  // Each break character becomes its own blank, so CR LF gives two: "ENVI  bands = 7".
  record.file_type = "ENVI\r\nbands = 7";
  record.interleave = "bsq\r";
  record.wavelength_units = "nm\n";
  // Only line breaks are altered. The comma and braces in the second item are written unchanged,
  // right before the list's closing brace.
  record.band_names = {"a\nlines = 5", "b, c{}"};
  record.samples = 3;
  const std::string written = Save(
      "ENVI\ndescription = {\n x}\nfile type = x\ninterleave = x\nsamples = 1\n"
      "band names = {\n x}\n",
      record);
  EXPECT_EQ(written,
            "ENVI\ndescription = {\n  first samples = 99}\nfile type = ENVI  bands = 7\n"
            "interleave = bsq \nsamples = 3\nband names = {\na lines = 5, b, c{}}\n"
            "wavelength units = nm \nreflectance scale factor = 1.\nclasses = 0\n");
  const CImageHeaderInfo back = ReadBack();
  EXPECT_EQ(back.info.samples, 3);
  EXPECT_EQ(back.info.lines, 0);
  EXPECT_EQ(back.info.bands, 0);
  EXPECT_EQ(back.info.description, "first samples = 99");
}

TEST_F(WriterTest, NoHeaderBesideTheDataFileWritesNothing) {
  Write("other.hdr", "ENVI\n");
  CImageHeaderInfo header;
  header.info.image_file = Path("scene.img");
  header.info.reflectance_scale_factor = 100;
  EXPECT_FALSE(header.SaveENVIHeader());
  // With no header located, the save fails before it touches the record, so the factor keeps its
  // 100.
  EXPECT_EQ(header.info.reflectance_scale_factor, 100);
  EXPECT_EQ(DirectoryEntries(), (std::vector<std::string>{"other.hdr", "scene.img"}));

  header.info.image_file.clear();
  EXPECT_FALSE(header.SaveENVIHeader());
}

TEST_F(WriterTest, EmptyOrUnreadableHeaderIsLeftAsItWas) {
  Write("scene.hdr", "");
  CImageHeaderInfo header;
  header.info.image_file = Path("scene.img");
  header.info.reflectance_scale_factor = 100;
  EXPECT_FALSE(header.SaveENVIHeader());
  // Here a header was located, so the factor is already reset to 1 although the save then fails.
  EXPECT_EQ(header.info.reflectance_scale_factor, 1.0);
  EXPECT_EQ(ReadFileBytes(Path("scene.hdr")), "");
  EXPECT_EQ(DirectoryEntries(), (std::vector<std::string>{"scene.hdr", "scene.img"}));

  // A directory of the header's name is located but cannot be read.
  fs::create_directory(Path("cube.hdr"));
  Write("cube.img", "data");
  header.info.image_file = Path("cube.img");
  EXPECT_FALSE(header.SaveENVIHeader());
  EXPECT_TRUE(fs::is_empty(Path("cube.hdr")));
}

TEST_F(WriterTest, HeaderReachedThroughASymlinkIsReplacedAtItsTarget) {
  Write("real/scene.hdr", "ENVI\nsamples = 1\n");
  // A relative link target is resolved from the directory that holds the link, so this points to
  // the file under real whatever the working directory is.
  fs::create_symlink("real/scene.hdr", Path("scene.hdr"));
  CImageHeaderInfo header;
  header.info.image_file = Path("scene.img");
  header.info.samples = 2;
  ASSERT_TRUE(header.SaveENVIHeader());
  // Renaming a new file onto the link's own name would have turned the link into a plain file and
  // left the target unchanged.
  EXPECT_TRUE(fs::is_symlink(Path("scene.hdr")));
  EXPECT_EQ(ReadFileBytes(Path("real/scene.hdr")), "ENVI\nsamples = 2\n" + kSupplement);
  std::vector<std::string> beside_target;
  for (const auto& entry : fs::directory_iterator(Path("real")))
    beside_target.push_back(entry.path().filename());
  EXPECT_EQ(beside_target, std::vector<std::string>{"scene.hdr"});
}

TEST_F(WriterTest, ReplacedHeaderKeepsItsPermissionBitsAndLeavesNoTemporaryFile) {
  // (A mode without write access for the owner is refused but to root; the
  // hostile-environment cases test that.)
  const mode_t modes[] = {0640, 0600, 0604};
  for (mode_t mode : modes) {
    SCOPED_TRACE(mode);
    Write("scene.hdr", "ENVI\n");
    // chmod is not subject to the umask, so the file has exactly this mode before the save.
    ASSERT_EQ(::chmod(Path("scene.hdr").c_str(), mode), 0);
    CImageHeaderInfo header;
    header.info.image_file = Path("scene.img");
    ASSERT_TRUE(header.SaveENVIHeader());
    struct stat status {};
    ASSERT_EQ(::stat(Path("scene.hdr").c_str(), &status), 0);
    // st_mode also holds the file type; the mask keeps the permission, set-ID and sticky bits.
    EXPECT_EQ(status.st_mode & 07777, mode);
    EXPECT_EQ(DirectoryEntries(), (std::vector<std::string>{"scene.hdr", "scene.img"}));
    // Each round starts from a newly created header, not from one that already carries the
    // previous mode.
    fs::remove(Path("scene.hdr"));
  }
}

// The result tells whether the entry is finished. A line with "=" but no "{" is finished at once
// and nothing is read. Otherwise one line is read, and the entry is finished if that line contains
// "}" or the stream has ended. So "a = {b}" reads a line too, although its brace is already
// closed: followed by "c" it gives false, and the stream stands at "d".
TEST_F(WriterTest, ReadToSingleInfoEndReadsAtMostOneLine) {
  const struct {
    const char* line;
    const char* rest;  // the stream after the entry's line
    bool complete;
    const char* next;  // what the stream yields afterwards (null: end of file)
  } cases[] = {
      {"samples = 5", "x}\n", true, "x}"},  // nothing read
      {"samples = 5", "", true, nullptr},
      {"band names = {", "a, b}\nafter\n", true, "after"},
      {"band names = {", "a, b,\nc}\n", false, "c}"},
      {"band names = {", "", true, nullptr},
      {"a = {b}", "c\nd\n", false, "d"},
      {"a = {b}", "}\nd\n", true, "d"},
      {" c}", "x\ny\n", false, "y"},  // no "=": one line read
      {"", "}\ny\n", true, "y"},
  };
  CImageHeaderInfo header;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " | " + c.rest);
    Write("walk.hdr", c.rest);
    FILE* stream = std::fopen(Path("walk.hdr").c_str(), "r");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(header.ReadToSingleInfoEnd(c.line, stream), c.complete);
    // The next line shows how far the call moved the stream. The pointer refers to GDAL's own line
    // buffer: it is not freed here and holds only until the next CPLReadLine.
    const char* next = CPLReadLine(stream);
    if (c.next == nullptr) {
      EXPECT_EQ(next, nullptr);
    } else {
      ASSERT_NE(next, nullptr);
      EXPECT_STREQ(next, c.next);
    }
    std::fclose(stream);
  }
  // A null stream counts as ended, so a loop that calls until true stops.
  EXPECT_TRUE(header.ReadToSingleInfoEnd("band names = {", nullptr));
}

TEST_F(WriterTest, ReadToSingleInfoEndCalledUntilTrueSkipsABraceValue) {
  Write("walk.hdr", " a,\n b = c,\n d}\nnext = 1\n");
  FILE* stream = std::fopen(Path("walk.hdr").c_str(), "r");
  ASSERT_NE(stream, nullptr);
  CImageHeaderInfo header;
  // Starts at 1 because the final call, the one returning true, does not run the loop body: " a,"
  // and " b = c," give false and raise the count to 3, then " d}" gives true. The same opening
  // line is passed on every call; only the stream advances.
  int calls = 1;
  while (!header.ReadToSingleInfoEnd("band names = {", stream)) ++calls;
  EXPECT_EQ(calls, 3);
  EXPECT_STREQ(CPLReadLine(stream), "next = 1");
  std::fclose(stream);
}

}  // namespace
}  // namespace varnholt::test
