// varnholt export and pixel, and the values of spectra as a scientist reads
// them: missing values, scale factors, the spectra the data file really
// holds, and pixel values equal to GDAL's.

#include <gdal_priv.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "tool_test_support.h"

namespace varnholt::test {
namespace {

using ::testing::HasSubstr;

// The fields of one CSV line that holds no quoted field.
std::vector<std::string> Fields(const std::string& line) {
  // std::getline yields no field after a final comma, so the check on the last character adds it.
  // For "700,," the loop gives "700" and one empty field, and the check adds the second, three in
  // all. An empty line gives no fields.
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

// The expected 302 rows are the header and 301 samples. Both commands must print the same
// characters for a sample, so the test compares text and never parses a number.
TEST_F(ToolTest, ExportWritesOneColumnPerSpectrumWithTheNumbersSpectrumPrints) {
  const std::string library = CopySample("surfaces.sli");
  CopySample("surfaces.hdr");
  const ToolRun run = Run({"export", library});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> rows = Lines(run.out);
  ASSERT_EQ(rows.size(), 302u);
  EXPECT_EQ(rows[0],
            "wavelength,Green grass,Dry grass,Conifer canopy,Kaolinite,Calcite,Hematite,Gypsum,"
            "Montmorillonite,Clear water,Turbid water,Dry soil,Snow");
  const std::vector<std::string> kaolinite =
      Lines(Run({"spectrum", library, "--name", "Kaolinite", "--csv"}).out);
  ASSERT_EQ(kaolinite.size(), 302u);
  // Row 0 is left out because the two headers differ: export names its spectra there, while
  // spectrum prints "value". From row 1 on, the rows of both outputs stand for the same samples.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> fields = Fields(rows[i]);
    // Thirteen fields are the wavelength and twelve spectra. Kaolinite is the fourth spectrum in
    // the header, so its values are in fields[4].
    ASSERT_EQ(fields.size(), 13u) << rows[i];
    EXPECT_EQ(fields[0] + "," + fields[4], kaolinite[i]);  // the same text, not just the value
  }

  // -o writes the file and says so; --long streams name,wavelength,value.
  ToolRun written = Run({"export", library, "-o", "all.csv"});
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "wrote all.csv: 12 spectra of 301 samples from surfaces.sli\n");
  // The file must hold exactly the bytes that the first run sent to standard output, so both ways
  // of exporting stay interchangeable.
  EXPECT_EQ(ReadFileBytes(Path("all.csv")), run.out);
  const std::vector<std::string> long_rows = Lines(Run({"export", library, "--long"}).out);
  // The long form has one row per value: 12 spectra of 301 samples and a header make 3613 rows.
  ASSERT_EQ(long_rows.size(), 1u + 12 * 301);
  EXPECT_EQ(long_rows[0], "name,wavelength,value");
  // The long rows go spectrum by spectrum. Three whole spectra come before Kaolinite, so its first
  // sample is at index 1 + 3 * 301 = 904, and the rest of that row equals the first sample row of
  // spectrum --csv.
  EXPECT_EQ(long_rows[1 + 3 * 301], "Kaolinite," + kaolinite[1]);
}

// Two fallbacks show in one output. Samples without wavelengths are numbered from 1, while a
// spectrum without a name is called by its index from 0, so the third becomes "spectrum 2". A name
// that holds quotes is put in quotes with the inner ones doubled, as CSV asks.
TEST_F(ToolTest, ExportQuotesNamesAndNumbersSamplesWithoutWavelengths) {
  LibraryContents contents;
  contents.spectra = {{1, 2}, {3, 4}, {5, 6}};
  contents.names = {"plain", "\"quoted\" name"};  // the third has none
  contents.units.clear();
  WriteLibrary("q", contents);
  const ToolRun run = Run({"export", "q.sli"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "wavelength,plain,\"\"\"quoted\"\" name\",spectrum 2\n1,1,3,5\n2,2,4,6\n");
}

// Four samples in each spectrum cover the cases: the ignore value -1 stands at 500 in the first
// and at 400 in the second, and the bad band list drops 700 from both. Each spectrum therefore
// keeps two of its four values.
TEST_F(ToolTest, IgnoreValueAndBadBandsAreMissingAndScaledDividesByTheScaleFactor) {
  LibraryContents contents;
  contents.spectra = {{1000, -1, 3000, 4000}, {-1, 6000, 7000, 8000}};
  contents.names = {"first", "second"};
  contents.wavelengths = {400, 500, 600, 700};
  // Data type 2 is a 16-bit integer, so fractions such as 0.1 can only come from the division by
  // 10000.
  contents.data_type = 2;
  WriteLibrary("scaled", contents);
  // WriteLibrary has no fields for these keys, so they are added to the header it wrote. The old
  // text is read in full before Write is called with the longer one.
  Write("scaled.hdr", ReadFileBytes(Path("scaled.hdr")) +
                          "data ignore value = -1\nbbl = {1, 1, 1, 0}\n"
                          "reflectance scale factor = 10000\n");

  // With --scaled, 1000 / 10000 gives 0.1 and 3000 / 10000 gives 0.3. The missing -1 must not turn
  // up as -0.0001, neither in the table nor as the minimum.
  ToolRun run = Run({"spectrum", "scaled.sli", "--index", "0", "--scaled"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("                    400    0.1\n"
                                 "                    500      -\n"
                                 "                    600    0.3\n"
                                 "                    700      -\n"
                                 "minimum 0.1 at 400 Nanometers\nmaximum 0.3 at 600 Nanometers\n"
                                 "2 of the 4 values are missing"));
  // Without --scaled the values stay as stored, and missing ones become empty fields. The note
  // goes to standard error, so standard output remains plain CSV.
  run = Run({"spectrum", "scaled.sli", "--index", "1", "--csv"});
  EXPECT_EQ(run.out, "wavelength,value\n400,\n500,6000\n600,7000\n700,\n");
  EXPECT_EQ(run.err,
            "varnholt: note: 2 of the 4 values left out as empty fields (data ignore value, bad "
            "bands or NaN); --raw writes them as stored\n");
  // A wavelength keeps its row even when every value in it is missing, as "700,," shows. The count
  // in the note now covers both spectra: two values from each, 4 of 8.
  run = Run({"export", "scaled.sli", "--scaled"});
  EXPECT_EQ(run.out, "wavelength,first,second\n400,0.1,\n500,,0.6\n600,0.3,0.7\n700,,\n");
  EXPECT_THAT(run.err, HasSubstr("varnholt: note: 4 of the 8 values left out as empty fields"));
  // --raw: the stored values, nothing left out and nothing said.
  for (const char* command : {"export", "spectrum"}) {
    SCOPED_TRACE(command);
    // The std::string makes this a comparison of text; two const char pointers would be compared
    // by address. The two commands need separate argument lists because spectrum must be told
    // which spectrum to print.
    run = command == std::string("export")
              ? Run({"export", "scaled.sli", "--raw"})
              : Run({"spectrum", "scaled.sli", "--index", "0", "--raw", "--csv"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Both substrings fit both outputs, since the first spectrum follows the wavelength directly
    // in either. They show the ignore value and the bad band coming through as stored.
    EXPECT_THAT(run.out, HasSubstr("500,-1"));
    EXPECT_THAT(run.out, HasSubstr("700,4000"));
    EXPECT_EQ(run.err, "");
  }
  // The two options contradict each other, so the call is refused with status 2, while the data
  // files refused elsewhere in these tests give 1.
  EXPECT_EQ(Run({"export", "scaled.sli", "--raw", "--scaled"}).status, 2);

  // Gaps in the plot, and a warning for a spectrum with nothing to show.
  Write("scaled.hdr", ReadFileBytes(Path("scaled.hdr")) + "bbl = {0, 0, 0, 0}\n");
  // The header now has two bbl entries, and the later one must win: under the first, 400 and 600
  // would still have values to draw. A plot with nothing in it is a warning only, so the status
  // stays 0.
  run = Run({"plot", "scaled.sli", "--index", "0", "-o", "s.svg"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "varnholt: warning: first has no values to show\n");
}

// A 32-bit float is written as the shortest text that reads back as that
// float, in both CSV forms and spectrum --csv; a float64 keeps every digit
// it needs.
TEST_F(ToolTest, ExportWritesTheShortestTextOfTheStoredType) {
  // The last two values tell the types apart. As a 32-bit float, 1/3 needs only 0.33333334 and
  // 123456.789 only 123456.79 to read back the same, while a float64 needs 0.3333333333333333 and
  // 123456.789.
  LibraryContents contents;
  contents.spectra = {{0.03, 0.1, 1.0 / 3, 123456.789}};
  contents.wavelengths = {1, 2, 3, 4};
  for (const int type : {4, 5}) {
    SCOPED_TRACE(type);
    contents.data_type = type;
    WriteLibrary("lib", contents);
    const std::string values =
        type == 4 ? "0.03,0.1,0.33333334,123456.79" : "0.03,0.1,0.3333333333333333,123456.789";
    const ToolRun wide = Run({"export", "lib.sli"});
    ASSERT_EQ(wide.status, 0) << wide.err;
    std::string expected = "wavelength,spectrum 0\n";
    std::size_t start = 0;
    for (int w = 1; w <= 4; ++w) {
      // For the fourth value find returns npos. substr then takes the rest of the text, and start
      // wraps round to 0, which does no harm because the loop ends there.
      const std::size_t end = values.find(',', start);
      expected += std::to_string(w) + "," + values.substr(start, end - start) + "\n";
      start = end + 1;
    }
    EXPECT_EQ(wide.out, expected);
    // For a library of one spectrum the two CSV forms differ in the header line only, so the
    // expected text is reused from its first line break on.
    EXPECT_EQ(Run({"spectrum", "lib.sli", "--index", "0", "--csv"}).out,
              "wavelength,value\n" + expected.substr(expected.find('\n') + 1));
    EXPECT_THAT(Run({"export", "lib.sli", "--long"}).out,
                HasSubstr("spectrum 0,1,0.03\nspectrum 0,2,0.1\n"));
    // Read back, the text gives the stored values byte for byte.
    ASSERT_EQ(Run({"export", "lib.sli", "-o", "lib.csv"}).status, 0);
    // again.sli from the float32 pass still exists in the float64 pass, hence --force. The data
    // type is given because the CSV text does not carry it.
    ASSERT_EQ(Run({"make-library", "again.sli", "--csv", "lib.csv", "--data-type",
                   std::to_string(type), "--force"})
                  .status,
              0);
    EXPECT_EQ(ReadFileBytes(Path("again.sli")), ReadFileBytes(Path("lib.sli")));
  }
}

// The ignore value as the samples store it: float32 samples hold -1.23e34 rounded to float32,
// and float64 libraries converted from float32 hold that rounded value too.
TEST_F(ToolTest, AFloatIgnoreValueIsMissingAsTheSamplesStoreIt) {
  // Going through float and back gives the double nearest to what a float32 sample holds. It
  // differs from the double -1.23e34, so comparing the samples with the header's number as plain
  // doubles would find no missing value for either data type.
  const double stored = static_cast<double>(static_cast<float>(-1.23e34));
  for (const int data_type : {4, 5}) {
    SCOPED_TRACE(data_type);
    LibraryContents contents;
    contents.spectra = {{stored, 0.5, stored}};
    contents.names = {"a"};
    contents.wavelengths = {400, 500, 600};
    contents.data_type = data_type;
    WriteLibrary("f", contents);
    Write("f.hdr", ReadFileBytes(Path("f.hdr")) + "data ignore value = -1.23e34\n");
    ToolRun run = Run({"spectrum", "f.sli", "--index", "0", "--csv"});
    EXPECT_EQ(run.out, "wavelength,value\n400,\n500,0.5\n600,\n");
    run = Run({"export", "f.sli", "--long"});
    EXPECT_EQ(run.out, "name,wavelength,value\na,400,\na,500,0.5\na,600,\n");
    // A library stored as an image: samples are pixels.
    run = Run({"pixel", "f.sli", "--x", "2", "--y", "0", "--csv"});
    EXPECT_EQ(run.out, "wavelength,value\n1,\n");
    // One value, 0.5, is left to show, so the warning about a spectrum without values must not
    // appear.
    run = Run({"plot", "f.sli", "--index", "0", "-o", "f.svg"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
  }
}

// A USGS library converted from float32, with the ignore value its header lacks added.
TEST_F(ToolTest, TheCorpusLibraryConvertedFromFloat32MissesEveryStoredIgnoreValue) {
  VARNHOLT_REQUIRE_CORPUS();
  const fs::path source = CorpusDir() / "pycoal" / "s06av95a_envi";
  fs::copy_file(source.string() + ".sli", Path("usgs.sli"));
  // Data and header are brought together under a new common stem in the test's directory, and the
  // added key goes into that copy of the header only.
  Write("usgs.hdr", ReadFileBytes(source.string() + ".hdr") + "data ignore value = -1.23e34\n");
  const ToolRun run = Run({"export", "usgs.sli"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> rows = Lines(run.out);
  ASSERT_EQ(rows.size(), 225u);
  std::size_t missing = 0;
  std::vector<bool> spectra_missing;
  // Counting starts below the header, so names that hold commas or quotes cannot upset the
  // splitting. Field 0 is the wavelength, which makes column c the spectrum with index c - 1.
  for (std::size_t r = 1; r < rows.size(); ++r) {
    std::size_t column = 0;
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = rows[r].find(',', start);
      const std::size_t end = comma == std::string::npos ? rows[r].size() : comma;
      if (column > 0) {
        if (spectra_missing.size() < column) spectra_missing.resize(column);
        // A field is empty when its end equals its start. This holds for the last field too: after
        // a final comma, start is the length of the row, find returns npos, and end takes the same
        // length.
        if (end == start) {
          ++missing;
          spectra_missing[column - 1] = true;
        }
      }
      // A stored ignore value that slipped through would be printed with the exponent e+34. The
      // search runs from this field to the end of the row.
      EXPECT_EQ(rows[r].find("e+34", start), std::string::npos);
      if (comma == std::string::npos) break;
      start = comma + 1;
      ++column;
    }
  }
  // The vector grew to the highest column seen, so its size is the number of spectra. Of the 1365
  // spectra, 774 have at least one of the 50067 empty fields.
  EXPECT_EQ(spectra_missing.size(), 1365u);
  EXPECT_EQ(missing, 50067u);
  EXPECT_EQ(std::count(spectra_missing.begin(), spectra_missing.end(), true), 774);
}

// A data file shorter than its header says is refused by every reader of spectra, at once and
// with the sizes: the spectra it holds may belong to another header.
// The file type alone makes a library, for every subcommand that reads one:
// "bands" is not looked at, and a header without the file type is an image.
TEST_F(ToolTest, TheFileTypeAloneMakesALibraryForEverySubcommand) {
  const std::string floats = [] {
    // Six float32 values, 0 to 5, fill exactly the 3 samples by 2 lines that the headers give.
    // Read as a library, spectrum 0 is 0, 1, 2 and spectrum 1 is 3, 4, 5.
    std::string bytes(24, '\0');
    for (int i = 0; i < 6; ++i) {
      const float value = static_cast<float>(i);
      std::memcpy(bytes.data() + 4 * i, &value, 4);
    }
    return bytes;
  }();
  const std::string sizes = "ENVI\nsamples = 3\nlines = 2\ndata type = 4\n";
  struct Case {
    const char* name;
    std::string header;
    bool library;
  };
  // The last case is the telling one: counted as two bands the data would need 48 bytes, yet the
  // file has 24. It also has to stay last, because the new.sli it makes is read after the loop.
  const std::vector<Case> cases = {
      {"no file type", sizes + "bands = 1\n", false},
      {"one-band image", sizes + "bands = 1\nfile type = ENVI Standard\n", false},
      {"two bands", sizes + "bands = 2\nfile type = ENVI Spectral Library\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("odd.hdr", c.header);
    Write("odd.sli", floats);
    // Removing the output of an earlier case ensures that a new.sli found later was made by the
    // current one. fs::remove accepts a file that does not exist.
    fs::remove(Path("new.sli"));
    fs::remove(Path("new.hdr"));
    const std::vector<std::vector<std::string>> runs = {
        {"list", "odd.sli"},
        {"spectrum", "odd.sli", "--index", "1", "--csv"},
        {"export", "odd.sli"},
        {"plot", "odd.sli", "--index", "1", "-o", "odd.svg"},
        {"make-library", "new.sli", "--from", "odd.sli"}};
    for (const std::vector<std::string>& args : runs) {
      SCOPED_TRACE(args[0]);
      const ToolRun run = Run(args);
      EXPECT_EQ(run.status, c.library ? 0 : 1) << run.err;
      if (!c.library) {
        EXPECT_THAT(run.err, HasSubstr("odd.sli is an image"));
      }
    }
    // check must succeed for all three headers and report no size mismatch, even for two bands.
    // Its remark about 'bands' belongs to the library case alone and does not change the status.
    const ToolRun check = Run({"check", "odd.hdr"});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_THAT(check.out, ::testing::Not(HasSubstr("data-size")));
    EXPECT_EQ(check.out.find("'bands' is 2 in a spectral library") != std::string::npos, c.library);
  }
  EXPECT_EQ(Run({"spectrum", "new.sli", "--index", "1", "--csv"}).out,
            "wavelength,value\n1,3\n2,4\n3,5\n");
}

TEST_F(ToolTest, AHeaderPromisingMoreSpectraThanTheFileHoldsIsRefused) {
  // The header's 2 samples x 2000000000 spectra x 4 bytes make 16000000000, more than 32 bits can
  // hold, so the message also shows that the product is formed without overflow.
  Write("huge.sli", std::string(40, '\0'));  // five spectra of two floats
  Write("huge.hdr",
        "ENVI\nsamples = 2\nlines = 2000000000\nbands = 1\nheader offset = 0\n"
        "file type = ENVI Spectral Library\ndata type = 4\ninterleave = bsq\nbyte order = 0\n");
  // Only the first list names its type. The loop deduces its element type from that one, since a
  // bare braced list has none.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list", "huge.sli"},
        {"export", "huge.sli"},
        {"spectrum", "huge.sli", "--index", "0"},
        {"plot", "huge.sli", "--index", "0", "-o", "p.svg"}}) {
    SCOPED_TRACE(args[0]);
    const ToolRun run = Run(args);
    EXPECT_EQ(run.status, 1);
    // Nothing may reach standard output before the refusal, and after the loop the plot file must
    // not exist either.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "varnholt: huge.sli holds 40 bytes; its header describes 16000000000 (2 samples x "
              "2000000000 spectra x 4 bytes)\n");
  }
  EXPECT_FALSE(std::filesystem::exists(Path("p.svg")));
}

// An image of 3 x 2 pixels and 4 bands whose sample s of band b on line l
// is 100 b + 10 l + s (a negative one here and there), written in the given
// interleave, data type and byte order after a 16-byte header offset.
std::string WriteCube(const std::string& dir, const std::string& name,
                      const std::string& interleave, int data_type, int byte_order) {
  constexpr int kSamples = 3, kLines = 2, kBands = 4;
  // The filler before the samples is not zero, so a reader that skipped the header offset would
  // return visibly different values.
  std::string data(16, 'x');
  const auto append = [&](double value) {
    unsigned char raw[4];
    const int width = data_type == 2 ? 2 : 4;
    if (data_type == 2) {
      // The cast cuts off the fraction, so 111.5 is stored as 111 and -111.5 as -111. GDAL reads
      // the same file, so the expected values follow suit.
      const auto v = static_cast<std::int16_t>(value);
      std::memcpy(raw, &v, 2);
    } else {
      const auto v = static_cast<float>(value);
      std::memcpy(raw, &v, 4);
    }
    // Byte order 1 is big endian, so the host's little-endian bytes are appended last to first: 11
    // as a 16-bit integer is 0B 00 in memory and 00 0B in the file.
    for (int i = 0; i < width; ++i)
      data.push_back(static_cast<char>(raw[byte_order == 1 ? width - 1 - i : i]));
  };
  const auto value = [](int s, int l, int b) {
    // Only the pixel at s 2, l 1 is negated, and the half for odd bands is added after the sign:
    // its bands are -12, -111.5, -212 and -311.5. The halves are exact in a float.
    return (l == 1 && s == 2 ? -1 : 1) * (100 * b + 10 * l + s) + 0.5 * (b % 2);
  };
  // The outer loop is the slowest axis in the file. bsq runs band, line, sample; bil runs line,
  // band, sample; bip runs line, sample, band. The three append calls put the loop counters back
  // into the order sample, line, band.
  for (int outer = 0; outer < (interleave == "bsq" ? kBands : kLines); ++outer) {
    for (int middle = 0; middle < (interleave == "bsq"   ? kLines
                                   : interleave == "bil" ? kBands
                                                         : kSamples);
         ++middle) {
      for (int inner = 0; inner < (interleave == "bip" ? kBands : kSamples); ++inner) {
        if (interleave == "bsq") append(value(inner, middle, outer));
        if (interleave == "bil") append(value(inner, outer, middle));
        if (interleave == "bip") append(value(middle, outer, inner));
      }
    }
  }
  // No separator is added, so dir has to end in one; the caller passes Path(""). The bare file
  // name is returned because the tool runs inside that directory.
  WriteFileBytes(dir + name + ".img", data);
  WriteFileBytes(dir + name + ".hdr",
                 "ENVI\nsamples = 3\nlines = 2\nbands = 4\nheader offset = 16\nfile type = ENVI "
                 "Standard\ndata type = " +
                     std::to_string(data_type) + "\ninterleave = " + interleave +
                     "\nbyte order = " + std::to_string(byte_order) +
                     "\nwavelength = {450, 550, 650, 850}\n");
  return name + ".img";
}

TEST_F(ToolTest, PixelValuesEqualGdalsForEveryInterleaveTypeAndByteOrder) {
  GDALAllRegister();
  for (const std::string interleave : {"bsq", "bil", "bip"}) {
    for (const int data_type : {2, 4}) {
      for (const int byte_order : {0, 1}) {
        const std::string name =
            interleave + std::to_string(data_type) + std::to_string(byte_order);
        SCOPED_TRACE(name);
        const std::string image = WriteCube(Path(""), name, interleave, data_type, byte_order);
        // GDAL runs in the test process, which does not change directory, so it needs the full
        // path where the tool gets the bare name.
        GDALDataset* dataset =
            static_cast<GDALDataset*>(GDALOpen(Path(image).c_str(), GA_ReadOnly));
        ASSERT_NE(dataset, nullptr);
        // Every pixel in one form per interleave; the last one, which holds
        // negative values, in the others.
        const bool every = data_type == 4 && byte_order == 0;
        for (int y = every ? 0 : 1; y < 2; ++y) {
          for (int x = every ? 0 : 2; x < 3; ++x) {
            const ToolRun run =
                Run({"pixel", image, "--x", std::to_string(x), "--y", std::to_string(y), "--csv"});
            ASSERT_EQ(run.status, 0) << run.err;
            std::string expected = "wavelength,value\n";
            const char* wavelengths[] = {"450", "550", "650", "850"};
            for (int band = 0; band < 4; ++band) {
              double value = 0;
              // GDAL counts bands from 1. Asking for GDT_Float64 lets it convert either data type
              // and byte order, so one comparison serves all twelve files.
              ASSERT_EQ(dataset->GetRasterBand(band + 1)->RasterIO(GF_Read, x, y, 1, 1, &value, 1,
                                                                   1, GDT_Float64, 0, 0),
                        CE_None);
              std::ostringstream text;
              // A stream prints six significant digits by default, enough for these values, the
              // longest of which are like -311.5.
              text << value;
              expected += std::string(wavelengths[band]) + "," + text.str() + "\n";
            }
            EXPECT_EQ(run.out, expected) << x << "," << y;
          }
        }
        GDALClose(dataset);
      }
    }
  }
  // bil40.img is left over from the loop: bil, data type 4, byte order 0. For x 1, y 1 the formula
  // gives 11, 111.5, 211 and 311.5. The header has no wavelength units, so none follow the
  // wavelengths.
  const ToolRun table = Run({"pixel", "bil40.img", "--x", "1", "--y", "1"});
  EXPECT_EQ(table.out,
            "pixel x 1, y 1 of bil40.img, 4 bands\nwavelength  value\n"
            "       450     11\n       550  111.5\n       650    211\n       850  311.5\n"
            "minimum 11 at 450\nmaximum 311.5 at 850\n");
}

TEST_F(ToolTest, ALibraryStoredAsAnImageGivesSpectrumKAsPixelZeroK) {
  // samples 1, lines 3 spectra, bands 4, bil: spectrum k is line k.
  std::string data;
  for (int k = 0; k < 3; ++k) {
    for (int band = 0; band < 4; ++band) {
      const float value = static_cast<float>(k * 10 + band);
      data.append(reinterpret_cast<const char*>(&value), 4);
    }
  }
  Write("lib.dat", data);
  Write("lib.hdr",
        "ENVI\nsamples = 1\nlines = 3\nbands = 4\nheader offset = 0\nfile type = ENVI Standard\n"
        "data type = 4\ninterleave = bil\nbyte order = 0\n");
  const ToolRun run = Run({"pixel", "lib.dat", "--x", "0", "--y", "2", "--csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "wavelength,value\n1,20\n2,21\n3,22\n4,23\n");
}

TEST_F(ToolTest, PlotWritesAPngThroughTheSameDrawing) {
  const ToolRun run = Run({"plot", SampleData("surfaces.sli"), "--name", "Snow", "-o", "snow.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  GDALAllRegister();
  // GDAL recognises the format by the file's content, so the driver name proves a real PNG and not
  // another format under that extension.
  GDALDataset* png = static_cast<GDALDataset*>(GDALOpen(Path("snow.png").c_str(), GA_ReadOnly));
  ASSERT_NE(png, nullptr);
  EXPECT_STREQ(png->GetDriver()->GetDescription(), "PNG");
  EXPECT_EQ(png->GetRasterXSize(), 960);
  EXPECT_EQ(png->GetRasterYSize(), 540);
  // Not a blank page: the frame and the curve are drawn.
  std::vector<unsigned char> row(960);
  int dark = 0;
  // Every fourth row is sampled, 135 rows of 960 pixels, in the first band only. The upright sides
  // of the frame cross the sampled rows, while a thin horizontal line may fall between them.
  for (int y = 0; y < 540; y += 4) {
    ASSERT_EQ(
        png->GetRasterBand(1)->RasterIO(GF_Read, 0, y, 960, 1, row.data(), 960, 1, GDT_Byte, 0, 0),
        CE_None);
    for (unsigned char v : row) dark += v < 128 ? 1 : 0;
  }
  EXPECT_GT(dark, 500);
  GDALClose(png);
}

}  // namespace
}  // namespace varnholt::test
