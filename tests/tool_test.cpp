// The varnholt command, run as a process on the bundled sample data and on
// files made in a fresh directory: what each subcommand prints, and how it
// fails.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "tool_test_support.h"

namespace varnholt::test {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Both sample libraries, surfaces.sli and surfaces_be.sli, have this shape. With 301 samples at 7
// nm steps from 400, the last wavelength is 400 + 7 x 300 = 2500. Changing the sample data means
// changing these two numbers and the names and indices written out in the tests.
constexpr std::size_t kSampleSpectra = 12;
constexpr std::size_t kSampleSamples = 301;

// The float samples of one spectrum of a sample library, straight from the
// bytes of its data file.
std::vector<float> SampleSpectrumFromFile(const std::string& data_file, std::size_t index,
                                          bool big_endian) {
  // Spectra lie end to end, so sample i of a spectrum starts at byte (index x 301 + i) x 4;
  // spectrum 5 starts at byte 6020. The file must reach the end of the requested spectrum, since
  // the copy below does not check the length.
  const std::string bytes = ReadFileBytes(data_file);
  std::vector<float> values;
  for (std::size_t i = 0; i < kSampleSamples; ++i) {
    unsigned char raw[4];
    std::memcpy(raw, bytes.data() + (index * kSampleSamples + i) * 4, 4);
    // The comma joins both swaps into the one statement the if governs. Together they reverse the
    // four bytes, which gives little-endian order. A little-endian file is taken as it stands, so
    // the helper presumes a little-endian host.
    if (big_endian) std::swap(raw[0], raw[3]), std::swap(raw[1], raw[2]);
    float value = 0;
    // Copying the bytes, rather than casting the pointer, keeps clear of the aliasing and
    // alignment rules for float.
    std::memcpy(&value, raw, 4);
    values.push_back(value);
  }
  return values;
}

struct CsvRow {
  double wavelength;
  double value;
};

// Uses EXPECT throughout because the fatal ASSERT macros return without a value and so need a void
// function. A malformed text therefore marks the test as failed and parsing carries on; a field
// that is no number at all makes std::stod throw.
std::vector<CsvRow> ParseCsv(const std::string& text) {
  std::vector<std::string> lines = Lines(text);
  EXPECT_FALSE(lines.empty());
  // EXPECT_FALSE does not stop the function, and front() on an empty vector is undefined, so the
  // empty case has to leave here.
  if (lines.empty()) return {};
  EXPECT_EQ(lines.front(), "wavelength,value");
  std::vector<CsvRow> rows;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t comma = lines[i].find(',');
    EXPECT_NE(comma, std::string::npos) << lines[i];
    // A second comma would mean a third column, or a number printed with a decimal comma. When the
    // line has no comma at all, npos + 1 wraps to 0, so both substr calls below still get a valid
    // start and take the whole line.
    EXPECT_EQ(lines[i].find(',', comma + 1), std::string::npos) << lines[i];
    rows.push_back({std::stod(lines[i].substr(0, comma)), std::stod(lines[i].substr(comma + 1))});
  }
  return rows;
}

// The whole output is compared, so order, padding and the absence of further lines are all fixed.
// Values start after 26 characters, two past the longest label, "reflectance scale factor". Long
// lists show their first four entries, "..." and the last one.
TEST_F(ToolTest, HeaderPrintsEveryManagedValueAlignedWithListsSummarised) {
  const ToolRun run = Run({"header", SampleData("surfaces.sli")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = Lines(run.out);
  const std::vector<std::string> expected = {
      "data file                 " + SampleData("surfaces.sli"),
      "description               Varnholt sample spectral library: twelve analytic reflectance "
      "spectra of "
      "vegetation, minerals, water, soil and snow",
      "samples                   301",
      "lines                     12",
      "bands                     1",
      "file type                 ENVI Spectral Library",
      "data type                 4 (32-bit float)",
      "interleave                bsq",
      "byte order                0 (little endian)",
      "wavelength units          Nanometers",
      "reflectance scale factor  1",
      "band names                none",
      "spectra names             12 names: Green grass, Dry grass, Conifer canopy, Kaolinite, ..., "
      "Snow",
      "wavelength                301 values: 400, 407, 414, 421, ..., 2500",
      "classes                   0",
      "class names               none",
      "class lookup              none",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(ToolTest, HeaderGivenTheHeaderItselfLabelsItSo) {
  const ToolRun run = Run({"header", SampleData("surfaces.hdr")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out).front(), "header                    " + SampleData("surfaces.hdr"));
}

// A managed key in another letter case is passed by: header says so after
// the values, one line a key, and the values stay what the library reads.
TEST_F(ToolTest, HeaderWarnsOfManagedKeysInAnotherLetterCase) {
  Write("u.img", "x");
  Write("u.hdr",
        "ENVI\nSAMPLES = 4\nlines = 3\nbands = 1\ndata type = 2\ninterleave = bsq\n"
        "Byte Order = 1\ndescription = {fine}\n");
  // Runs the table form and the JSON form. The warnings are expected on stderr in both, which
  // leaves the JSON on stdout free to be parsed. The argument count, 2 or 3, tells the two apart
  // in a failure trace.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"header", "u.img"}, {"header", "u.img", "--json"}}) {
    SCOPED_TRACE(args.size());
    const ToolRun run = Run(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "varnholt: warning: u.hdr:2: 'SAMPLES' is not read as 'samples': the library takes "
              "keys in lower case with one blank between words; see varnholt check u.hdr\n"
              "varnholt: warning: u.hdr:7: 'Byte Order' is not read as 'byte order': the library "
              "takes keys in lower case with one blank between words; see varnholt check u.hdr\n");
  }
  // SAMPLES = 4 was passed by, so the value shown is 0 and not 4: the warning does not change what
  // is read.
  EXPECT_THAT(Run({"header", "u.img"}).out, HasSubstr("\nsamples                   0\n"));
  // The counterpart: a header with its keys in lower case brings no warning.
  EXPECT_EQ(Run({"header", SampleData("surfaces.sli")}).err, "");
}

TEST_F(ToolTest, HeaderJsonHoldsEveryValueInFull) {
  const ToolRun run = Run({"header", SampleData("surfaces_be.sli"), "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json json = nlohmann::json::parse(run.out);
  // Fixes the number of keys, so a key added to or dropped from the JSON has to be matched here
  // even if no line below looks at it.
  EXPECT_EQ(json.size(), 19u);
  // The command was given the .sli file; the header path is the one it found for itself.
  EXPECT_EQ(json["header_path"], SampleData("surfaces_be.hdr"));
  EXPECT_EQ(json["data_path"], SampleData("surfaces_be.sli"));
  EXPECT_EQ(json["image_file"], SampleData("surfaces_be.sli"));  // the 0.1 name, kept until 0.2
  EXPECT_EQ(json["samples"], 301);
  EXPECT_EQ(json["lines"], 12);
  EXPECT_EQ(json["data_type"], 4);
  EXPECT_EQ(json["byte_order"], 1);
  EXPECT_EQ(json["file_type"], "ENVI Spectral Library");
  EXPECT_EQ(json["reflectance_scale_factor"], 1.0);
  // Fatal on a wrong size, because the next line indexes into the array; the same holds for the
  // wavelengths below.
  ASSERT_EQ(json["spectra_names"].size(), kSampleSpectra);
  EXPECT_EQ(json["spectra_names"][3], "Kaolinite");
  ASSERT_EQ(json["wavelength"].size(), kSampleSamples);
  // Whole numbers of this size are exact in a double, so equality needs no tolerance.
  for (std::size_t i = 0; i < kSampleSamples; ++i)
    EXPECT_EQ(json["wavelength"][i], 400.0 + 7.0 * i);
  EXPECT_TRUE(json["band_names"].empty());
  // An absent list must be an array, not null. empty() alone would not show this, as it is also
  // true for a JSON null.
  EXPECT_TRUE(json["class_lookup"].is_array());
}

TEST_F(ToolTest, HeaderJsonOfAClassificationKeepsItsLookupBytesAndDecodesLatin1Text) {
  // An empty data file will do: header reports what the header says and is expected to succeed
  // without any samples.
  Write("classes.img", "");
  Write("classes.hdr",
        "ENVI\ndescription = {caf\xE9}\nclasses = 2\nclass names = {\n unclassified, water}\n"
        "class lookup = {\n 0, 0, 0, 0, 0, 255}\n");
  const ToolRun run = Run({"header", "classes.img", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json json = nlohmann::json::parse(run.out);
  // The single byte E9 is e-acute in Latin-1 but is not valid UTF-8 before a closing brace. JSON
  // text has to be UTF-8, so the character comes out as the two bytes C3 A9.
  EXPECT_EQ(json["description"], "caf\xC3\xA9");  // not UTF-8, so read as Latin-1
  EXPECT_EQ(json["classes"], 2);
  EXPECT_EQ(json["class_names"], nlohmann::json::array({"unclassified", "water"}));
  EXPECT_EQ(json["class_lookup"], nlohmann::json::array({0, 0, 0, 0, 0, 255}));

  const ToolRun table = Run({"header", "classes.img"});
  // Two classes with three numbers each give six values, and six are printed in full, unlike the
  // 12 names and 301 wavelengths of the sample library. The table carries the same decoded text as
  // the JSON.
  EXPECT_THAT(table.out, HasSubstr("\nclass lookup              6 values: 0, 0, 0, 0, 0, 255\n"));
  EXPECT_THAT(table.out, HasSubstr("\ndescription               caf\xC3\xA9\n"));
}

TEST_F(ToolTest, ListPrintsEveryIndexAndNameThenASummaryLine) {
  const ToolRun run = Run({"list", SampleData("surfaces_be.sli")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), kSampleSpectra + 2);
  EXPECT_EQ(lines[0], "index  name");
  EXPECT_EQ(lines[1], "    0  Green grass");
  EXPECT_EQ(lines[4], "    3  Kaolinite");
  EXPECT_EQ(lines[12], "   11  Snow");
  EXPECT_EQ(lines[13],
            SampleData("surfaces_be.sli") +
                ": 12 spectra of 301 samples, data type 4 (32-bit float), byte order 1 (big "
                "endian), wavelength 400 to 2500 Nanometers");
}

TEST_F(ToolTest, ListMarksSpectraTheHeaderDoesNotName) {
  LibraryContents contents;
  contents.spectra = {{1, 2}, {3, 4}, {5, 6}};
  // One name for three spectra: indices 1 and 2 must still be listed, each under a name made from
  // its index.
  contents.names = {"first"};
  contents.units = "";
  const ToolRun run = Run({"list", WriteLibrary("short", contents)});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> expected = {"index  name", "    0  first",
                                             "    1  spectrum 1 (no name in the header)",
                                             "    2  spectrum 2 (no name in the header)",
                                             "short.sli: 3 spectra of 2 samples, data type 4 "
                                             "(32-bit float), byte order 0 (little endian)"};
  EXPECT_EQ(Lines(run.out), expected);
}

// One name for a spectrum the header does not name, in list, export and
// plot, and --name takes it; a name the header gives comes first.
TEST_F(ToolTest, AnUnnamedSpectrumHasOneNameEverySubcommandAccepts) {
  LibraryContents contents;
  contents.spectra = {{1, 2}, {3, 4}, {5, 6}};
  contents.names = {"spectrum 2", "", "Snow"};  // index 1 unnamed, 0 named like index 2 would be
  // Drops "Snow" again, leaving names for indices 0 and 1 only. Index 2 then falls back to
  // "spectrum 2", the very name the header gives to index 0, which is the clash tested below.
  contents.names.resize(2);
  contents.spectra.push_back({7, 8});  // index 3: past the names
  const std::string library = WriteLibrary("lib", contents);
  EXPECT_THAT(Run({"list", library}).out, HasSubstr("    3  spectrum 3 (no name in the header)"));
  // The columns in index order: the header's own "spectrum 2", then the made-up names of indices
  // 1, 2 and 3. The repeated heading is expected, not merged or renumbered.
  EXPECT_THAT(Run({"export", library}).out,
              HasSubstr(",spectrum 2,spectrum 1,spectrum 2,spectrum 3\n"));
  // The spectra start with 1, 3, 5 and 7, so the first value printed tells which index a name was
  // resolved to; 7 means index 3.
  const ToolRun by_name = Run({"spectrum", library, "--name", "spectrum 3", "--csv"});
  ASSERT_EQ(by_name.status, 0) << by_name.err;
  EXPECT_THAT(by_name.out, HasSubstr(",7\n"));
  EXPECT_THAT(Run({"spectrum", library, "--name", "spectrum 1", "--csv"}).out, HasSubstr(",3\n"));
  // The header's own "spectrum 2" is index 0.
  EXPECT_THAT(Run({"spectrum", library, "--name", "spectrum 2", "--csv"}).out, HasSubstr(",1\n"));
  ASSERT_EQ(Run({"plot", library, "--name", "spectrum 3", "-o", "p.svg"}).status, 0);
  // A file that could not be opened reads as an empty string, so the check below also fails if
  // plot wrote nothing.
  std::ifstream svg(Path("p.svg"));
  const std::string text((std::istreambuf_iterator<char>(svg)), std::istreambuf_iterator<char>());
  EXPECT_THAT(text, HasSubstr(">spectrum 3</text>"));
  // list's warning about a repeated name names the spectra, not an option
  // list does not have.
  contents.names = {"Snow", "Snow"};
  // The library still has four spectra; only the first two are named, and both alike. The warning
  // must identify them by index, since the name cannot.
  const ToolRun repeated = Run({"list", WriteLibrary("twice", contents)});
  EXPECT_THAT(repeated.err, HasSubstr("spectra 0 and 1 have the same name, 'Snow'"));
  EXPECT_THAT(repeated.err, ::testing::Not(HasSubstr("--")));
}

// The values are chosen for 16-bit integers in big-endian order: 250 is 00 FA and would read as
// -1536 with its bytes swapped, and -5 needs the sign kept. Minimum and maximum lie at different
// samples, so a mixed-up position would show.
TEST_F(ToolTest, SpectrumPrintsPairsUnderHeadingsThenMinimumAndMaximum) {
  LibraryContents contents;
  contents.spectra = {{10, 20, 30}, {-5, 250, 7}};
  contents.names = {"flat", "peak"};
  contents.wavelengths = {450, 550.5, 650};
  contents.data_type = 2;
  contents.byte_order = 1;
  const std::string library = WriteLibrary("known", contents);
  const ToolRun run = Run({"spectrum", library, "--name", "peak"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> expected = {
      "spectrum 1 'peak' of known.sli, 3 samples",
      "wavelength (Nanometers)  value",
      "                    450     -5",
      "                  550.5    250",
      "                    650      7",
      "minimum -5 at 450 Nanometers",
      "maximum 250 at 550.5 Nanometers",
  };
  EXPECT_EQ(Lines(run.out), expected);

  // Choosing by index must give the same output to the last byte, the name in the heading
  // included.
  const ToolRun by_index = Run({"spectrum", library, "--index", "1"});
  EXPECT_EQ(by_index.out, run.out);
}

TEST_F(ToolTest, SpectrumWithoutUsableWavelengthsCountsSamplesAndSaysWhy) {
  LibraryContents contents;
  contents.spectra = {{1.5, 2.5, 0.5}};
  // Two wavelengths cannot be assigned to three samples, so none of them is used. This is a
  // warning with exit status 0, not a failure.
  contents.wavelengths = {400, 500};  // one short
  const ToolRun run = Run({"spectrum", WriteLibrary("odd", contents), "--index", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err,
              HasSubstr("gives 2 wavelengths for 3 samples; sample numbers are used instead"));
  // Sample numbers count from 1, unlike spectrum indices: the smallest value, 0.5, is the third in
  // the list and is reported at sample 3. The heading has no quoted name because the spectrum has
  // none.
  const std::vector<std::string> expected = {"spectrum 0 of odd.sli, 3 samples",
                                             "sample number  value",
                                             "            1    1.5",
                                             "            2    2.5",
                                             "            3    0.5",
                                             "minimum 0.5 at sample 3",
                                             "maximum 2.5 at sample 2"};
  EXPECT_EQ(Lines(run.out), expected);
}

TEST_F(ToolTest, SpectrumExtremesIgnoreMissingSamplesAndCountThem) {
  LibraryContents contents;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  contents.spectra = {{0.25, nan, 0.75, nan}};
  contents.wavelengths = {1, 2, 3, 4};
  // Type 5 is ENVI's 64-bit float. A floating type is needed here because an integer sample cannot
  // hold NaN.
  contents.data_type = 5;
  const ToolRun run = Run({"spectrum", WriteLibrary("gaps", contents), "--index", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  // A missing sample keeps its row and its wavelength, with "-" for the value, so rows still
  // correspond to samples. The extremes come from samples 1 and 3 alone, and samples 2 and 4 make
  // up the count of 2 of 4.
  EXPECT_THAT(run.out, HasSubstr(" 2      -\n"));
  EXPECT_THAT(run.out, HasSubstr("\nminimum 0.25 at 1 Nanometers\nmaximum 0.75 at 3 Nanometers\n"
                                 "2 of the 4 values are missing (data ignore value, bad bands or "
                                 "NaN) and shown as -\n"));
}

TEST_F(ToolTest, SpectrumCsvReadsBackToTheFileSamplesInBothByteOrders) {
  // The reference values are decoded from the raw bytes, without the command. Index 5 must stay
  // the position of "Hematite", the name asked for below.
  const std::vector<float> expected = SampleSpectrumFromFile(SampleData("surfaces.sli"), 5, false);
  // Shows that the two files hold the same numbers in opposite byte orders, so one reference
  // serves both runs of the loop.
  EXPECT_EQ(SampleSpectrumFromFile(SampleData("surfaces_be.sli"), 5, true), expected);
  for (const char* library : {"surfaces.sli", "surfaces_be.sli"}) {
    SCOPED_TRACE(library);
    const ToolRun run = Run({"spectrum", SampleData(library), "--name", "Hematite", "--csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<CsvRow> rows = ParseCsv(run.out);
    // Fatal on a wrong count, since the loop indexes expected by the row number.
    ASSERT_EQ(rows.size(), kSampleSamples);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].wavelength, 400.0 + 7.0 * i);
      // The CSV text is parsed as a double and narrowed to float before comparing. Equality then
      // requires enough printed digits to identify each stored float exactly; rounding the output
      // to fewer would fail here.
      EXPECT_EQ(static_cast<float>(rows[i].value), expected[i]) << "sample " << i;
    }
  }
}

// The sample spectra look like what they are named after: a red edge for
// the grass, absorption bands where the minerals and ice have them.
TEST_F(ToolTest, SampleSpectraHaveTheirFeaturesWhereExpected) {
  // Returns a value, so it cannot use ASSERT; a failed run is recorded and its output is still
  // handed to ParseCsv.
  const auto spectrum = [&](const std::string& name) {
    const ToolRun run = Run({"spectrum", SampleData("surfaces.sli"), "--name", name, "--csv"});
    EXPECT_EQ(run.status, 0) << run.err;
    return ParseCsv(run.out);
  };
  const auto at = [](const std::vector<CsvRow>& rows, double nm) {
    for (const CsvRow& row : rows) {
      // Samples are 7 nm apart, so any wavelength from 400 to 2500 has one within 3.5 nm, and 3.6
      // leaves a little slack. Asking for 2208 finds 2206, and 2100 finds 2101. The first match in
      // file order is returned.
      if (std::fabs(row.wavelength - nm) < 3.6) return row.value;
    }
    // The 0.0 returned next would satisfy the "less than" checks below, so the missing sample has
    // to be recorded as a failure of its own.
    ADD_FAILURE() << "no sample near " << nm;
    return 0.0;
  };
  const auto grass = spectrum("Green grass");
  EXPECT_GT(at(grass, 848), 4 * at(grass, 673));  // red edge
  const auto kaolinite = spectrum("Kaolinite");
  EXPECT_LT(at(kaolinite, 2208), at(kaolinite, 2100) - 0.2);  // 2.2 um clay band
  const auto snow = spectrum("Snow");
  EXPECT_GT(at(snow, 505), 0.9);
  EXPECT_LT(at(snow, 1499), 0.1);
  const auto water = spectrum("Clear water");
  EXPECT_LT(at(water, 1002), 0.01);
}

TEST_F(ToolTest, CommittedSampleDataIsWhatTheGeneratorWrites) {
  // The generator writes into "generated" under the test's directory, and each file is compared
  // byte for byte. A change to the generator therefore has to come with regenerated sample files,
  // and the other way round.
  const ToolRun run = RunProgram(VARNHOLT_SAMPLE_GENERATOR, {"generated"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name : {"surfaces.hdr", "surfaces.sli", "surfaces_be.hdr", "surfaces_be.sli",
                           "scene.hdr", "scene.img"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFileBytes(Path(std::string("generated/") + name)),
              ReadFileBytes(SampleData(name)));
  }
}

TEST_F(ToolTest, EverySubcommandFindsAHeaderNamedAfterTheWholeFileName) {
  LibraryContents contents;
  contents.spectra = {{1, 2}, {3, 4}};
  contents.names = {"a", "b"};
  const std::string library = WriteLibrary("vegSpec", contents, /*whole_name_header=*/true);
  // One run for each way into the library. For pixel, x is the sample and y the spectrum, so (1,
  // 1) is the last value of this 2 x 2 library.
  const std::vector<std::vector<std::string>> runs = {
      {"header", library},
      {"list", library},
      {"spectrum", library, "--name", "b"},
      {"pixel", library, "--x", "1", "--y", "1"},
      {"export", library},
      {"plot", library, "--index", "0", "-o", "veg.svg"},
      {"check", library},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args[0]);
    const ToolRun run = Run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    // This holds for check too: its remark about a header named after the whole file name is a
    // warning among the findings on stdout, and leaves the exit status at 0.
    EXPECT_EQ(run.err, "");
  }
  EXPECT_THAT(Run({"spectrum", library, "--name", "b", "--csv"}).out,
              HasSubstr("wavelength,value\n1,3\n2,4\n"));
  // set rewrites that header itself.
  ToolRun run = Run({"set", library, "description=renamed"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(ReadFileBytes(Path("vegSpec.sli.hdr")), HasSubstr("description = {\n  renamed}\n"));
  // A new vegSpec.hdr beside the old header would take precedence from then on, as the next step
  // shows. This check has to come before the test writes that file itself.
  EXPECT_FALSE(fs::exists(Path("vegSpec.hdr")));

  // With both names present, NAME.hdr wins, and the command says so.
  std::string other = ReadFileBytes(Path("vegSpec.sli.hdr"));
  // Relies on set having written the names as "a, b" on one line. If that layout changes, find
  // returns npos and replace throws std::out_of_range. The new names show which of the two headers
  // list read.
  other.replace(other.find("a, b"), 4, "c, d");
  Write("vegSpec.hdr", other);
  run = Run({"list", library});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "varnholt: note: both vegSpec.hdr and vegSpec.sli.hdr exist; vegSpec.hdr is "
            "the header used\n");
  EXPECT_THAT(run.out, HasSubstr("    0  c\n    1  d\n"));
}

// Status 1 stands for trouble with the files or what is in them, 2 for a command line that is
// wrong in itself. A message that starts with "varnholt: " and ends in a newline fixes the
// complete line; the others fix only a part.
struct FailureCase {
  std::vector<std::string> args;
  int status;
  std::string message;  // part of stderr
};

// A file of each kind of trouble in the test's directory: a data file with no
// header, a library whose header is named after the whole file name, one too
// short for its header, and copies of the sample library.
class ToolFailureTest : public ToolTest {
 protected:
  void SetUp() override {
    // Overriding SetUp replaces the base version, so the base has to be called explicitly, and
    // before the first file is written.
    ToolTest::SetUp();
    Write("bare.img", "data");
    LibraryContents contents;
    contents.spectra = {{1, 2}, {3, 4}};
    contents.names = {"a", "b"};
    WriteLibrary("vegSpec", contents, /*whole_name_header=*/true);
    WriteLibrary("short", contents);
    // Two spectra of two 4-byte samples take 16 bytes. Cutting at 12 keeps spectrum 0 whole, in
    // bytes 0 to 7, and leaves spectrum 1 half there.
    fs::resize_file(Path("short.sli"), 12);  // spectrum 1 lacks its last sample
    CopySample("surfaces.sli");
    CopySample("surfaces.hdr");
    // 2 samples x 1 line x 3 bands x 2 bytes is 12, so the size agrees with the header and cannot
    // be the cause of a failure in the cube cases.
    Write("cube.img", std::string(12, '\0'));
    Write("cube.hdr",
          "ENVI\nsamples = 2\nlines = 1\nbands = 3\nfile type = ENVI Standard\ndata type = 2\n"
          "interleave = bsq\nbyte order = 0\n");
    for (const char* name : {"notenvi.img", "notenvi.hdr"}) Write(name, "ncols 2\nnrows 2\n");
    // The relative target is resolved from the link's own directory. The .svg ending gets the link
    // past plot's check of the output name, so only a comparison of the files themselves can find
    // that it leads to the library's data.
    fs::create_symlink("surfaces.sli", Path("link.svg"));
  }
};

TEST_F(ToolFailureTest, EachFailureHasAClearMessageAndItsExitStatus) {
  // The pixel cases show where the statuses divide: x = 2 is well formed but outside this image,
  // hence 1, while -1 and 1.5 can fit no image, hence 2. For a new case, use files made in SetUp;
  // the cases run one after another in the same directory.
  std::vector<FailureCase> cases = {
      {{"header", "bare.img"},
       1,
       "varnholt: no ENVI header found beside bare.img (looked for bare.hdr and bare.img.hdr)\n"},
      {{"list", "vegSpec.sli.hdr"},
       1,
       "vegSpec.sli.hdr is a header; pass the data file whose header it is"},
      {{"header", "."}, 1, "varnholt: . is a directory\n"},
      {{"list", "surfaces.hdr/"}, 1, "varnholt: no such file: surfaces.hdr/\n"},
      {{"list", "missing.sli"}, 1, "varnholt: no such file: missing.sli\n"},
      {{"header", "missing.img"}, 1, "varnholt: no such file: missing.img\n"},
      {{"spectrum", "surfaces.sli", "--name", "Quartz"},
       1,
       "varnholt: no spectrum named 'Quartz' in surfaces.sli; 12 spectra, see 'varnholt list'\n"},
      {{"spectrum", "surfaces.sli", "--name", "kaolinite"}, 1, "no spectrum named 'kaolinite'"},
      {{"spectrum", "surfaces.sli", "--index", "12"},
       1,
       "varnholt: no spectrum with index 12 in surfaces.sli; 12 spectra (0 to 11), see 'varnholt "
       "list'\n"},
      {{"plot", "surfaces.sli", "--index", "0", "--index", "40", "-o", "p.svg"},
       1,
       "no spectrum with index 40"},
      {{"spectrum", "short.sli", "--index", "1"},
       1,
       "varnholt: short.sli holds 12 bytes; its header describes 16 (2 samples x 2 spectra x 4 "
       "bytes)\n"},
      {{"spectrum", "surfaces.sli", "--name", "Kaolnite"},
       1,
       "no spectrum named 'Kaolnite' in surfaces.sli; did you mean 'Kaolinite'? 12 spectra"},
      {{"spectrum", "surfaces.sli", "--name", "grass"},
       1,
       "did you mean 'Green grass' or 'Dry grass'?"},
      {{"list", "cube.img"},
       1,
       "varnholt: cube.img is an image of 3 bands (file type 'ENVI Standard'), not a spectral "
       "library; to read the spectrum of one pixel: varnholt pixel cube.img --x X --y Y\n"},
      {{"spectrum", "cube.img", "--index", "0"}, 1, "is an image of 3 bands"},
      {{"pixel", "cube.img", "--x", "2", "--y", "0"},
       1,
       "pixel (2, 0) is outside cube.img, which has 2 samples (x 0 to 1) and 1 lines (y 0 to 0)"},
      {{"pixel", "cube.img", "--x", "-1", "--y", "0"}, 2, "--x: -1 is below 0"},
      {{"pixel", "cube.img", "--x", "1.5", "--y", "0"}, 2, "--x: 1.5 is not a whole number"},
      {{"pixel", "cube.img", "--x", "0", "--y", "one"},
       2,
       "--y: expected a whole number from 0 up, saw 'one'"},
      {{"export", "surfaces.sli", "-o", "surfaces.hdr"},
       1,
       "will not write surfaces.hdr: it is surfaces.hdr, a file of the library itself"},
      {{"plot", "surfaces.sli", "--index", "0", "-o", "link.svg"},
       1,
       "will not write link.svg: it is surfaces.sli, a file of the library itself"},
      {{"plot", "surfaces.sli", "--index", "0", "-o", "p.gif"},
       2,
       "plot: the output must end in .svg, .png or .pdf, saw 'p.gif'"},
      {{"plot", "surfaces.sli", "--index", "0", "-o", "p.png", "--size", "800"},
       2,
       "plot: --size takes WIDTHxHEIGHT, such as 800x500, saw '800'"},
      {{"plot", "surfaces.sli", "--index", "0", "-o", "p.png", "--size", "800.5x500"},
       2,
       "plot: a PNG's --size is in whole pixels, saw '800.5x500'"},
      {{"plot", "surfaces.sli", "--index", "0", "-o", "p.pdf", "--size", "100x500"},
       2,
       "plot: --size 100x500 is too small (at least 240x160 points)"},
      {{"plot", "surfaces.sli", "--index", "0", "-o", "p.png", "--size", "30000x500"},
       2,
       "plot: --size 30000x500 is too large (at most 20000 a side)"},
      {{"plot", "surfaces.sli", "--index", "0", "-o", "p.png", "--dpi", "2000"},
       2,
       "plot: 26667x15000 pixels is too large (at most 20000 a side); give a smaller --dpi"},
      {{"plot", "surfaces.sli", "--index", "0", "-o", "p.svg", "--dpi", "300"},
       2,
       "plot: --dpi applies to PNG output only"},
      {{"plot", "surfaces.sli", "--index", "0", "-o", "p.svg", "--xlim", "900,400"},
       2,
       "plot: --xlim 900,400: LOW must be less than HIGH"},
      {{"plot", "surfaces.sli", "--index", "0", "-o", "p.svg", "--ylim", "0"},
       2,
       "plot: --ylim takes LOW,HIGH, such as 400,2500, saw '0'"},
      {{"plot", "surfaces.sli", "--index", "0", "--index", "1", "--index", "2", "--index", "3",
        "-o", "p.pdf", "--size", "250x160"},
       2,
       "plot: the legend of 4 spectra leaves no room for the plot at this size"},
      {{"spectrum", "surfaces.sli", "--index", "-1"},
       2,
       "expected a spectrum index from 0 up, saw '-1'"},
      {{"spectrum", "surfaces.sli", "--index", "two"},
       2,
       "expected a spectrum index from 0 up, saw 'two'"},
      {{"spectrum", "surfaces.sli"}, 2, "choose the spectrum with --index N or --name NAME"},
      {{"spectrum", "surfaces.sli", "--index", "1", "--name", "Snow"},
       2,
       "--index excludes --name"},
      {{"plot", "surfaces.sli", "-o", "p.svg"}, 2, "choose one or more spectra"},
      {{"plot", "surfaces.sli", "--index", "1"}, 2, "--output is required"},
      {{"header"}, 2, "DATAFILE is required"},
      {{"frobnicate"},
       2,
       "varnholt: unknown command 'frobnicate'; the commands are check, header, list"},
      {{}, 2, "A subcommand is required"},
  };
  // A header that is not ENVI is refused by every subcommand, in one line.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"header", "notenvi.img"},
           {"set", "notenvi.img", "samples=2"},
           {"list", "notenvi.img"},
           {"spectrum", "notenvi.img", "--index", "0"},
           {"pixel", "notenvi.img", "--x", "0", "--y", "0"},
           {"export", "notenvi.img"},
           {"plot", "notenvi.img", "--index", "0", "-o", "n.svg"}}) {
    // All seven subcommands must give the same complete line. check is not among them because it
    // reports such a header as one of its findings instead of refusing it.
    cases.push_back({args, 1,
                     "varnholt: notenvi.hdr is not an ENVI header: its first line is not "
                     "'ENVI'\n"});
  }
  for (const FailureCase& c : cases) {
    // The arguments are joined only to label a failure; the case without arguments has an empty
    // label.
    std::string command;
    for (const std::string& arg : c.args) command += arg + " ";
    SCOPED_TRACE(command);
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_THAT(run.err, HasSubstr(c.message));
    // Exactly one newline means that no usage text or second message follows the error.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;  // one line
    // Nothing may reach stdout before the failure is noticed, so a caller reading a pipe never
    // gets part of a table or CSV.
    EXPECT_EQ(run.out, "");
  }
  // Checked after the loop because several failing plot cases name p.svg as their output; none of
  // them may leave a file behind.
  EXPECT_FALSE(fs::exists(Path("p.svg")));
}

TEST_F(ToolTest, HelpAndVersionSucceed) {
  for (const char* command : {"header", "list", "spectrum", "plot", "set"}) {
    SCOPED_TRACE(command);
    // Help has to work without the arguments a subcommand otherwise requires, such as the data
    // file, and goes to stdout with status 0.
    const ToolRun run = Run({command, "--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, HasSubstr(std::string("Usage: varnholt ") + command));
  }
  const ToolRun run = Run({"--version"});
  EXPECT_EQ(run.status, 0);
  // MatchesRegex must match the whole string, so the output is three dotted numbers and a newline,
  // with no program name before them.
  EXPECT_THAT(run.out, MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+\n"));
}

}  // namespace
}  // namespace varnholt::test
