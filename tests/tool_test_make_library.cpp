// varnholt make-library, run as a process: libraries made from CSV tables and
// from other libraries read back as asked, by this library and by
// independent readers, and bad input gets one clear line and exit status 1.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "spectral/sample_conversion.h"
#include "tool_test_support.h"
#include "varnholt/image_header_info.h"

namespace varnholt::test {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Stands for a missing value throughout these tests: Field writes it as an empty field, and Same
// accepts it as equal to a NaN read back.
const double kNan = std::numeric_limits<double>::quiet_NaN();

// What a library holds, read back through this library's own reader.
struct ReadBack {
  ST_ImageHeaderInfo info;
  // One vector per line of the library, in file order. It is shorter than info.lines when the data
  // file is too short, so tests check its size before indexing into it.
  std::vector<std::vector<double>> spectra;
};

// Failures are recorded with EXPECT because gtest's ASSERT macros need a function returning void.
// The function therefore carries on after a bad header or size and returns whatever it could read.
ReadBack ReadLibrary(const std::string& path) {
  ReadBack back;
  CImageHeaderInfo header;
  EXPECT_TRUE(header.ReadImageHeaderInfo(path.c_str())) << path;
  back.info = header.info;
  const std::string bytes = ReadFileBytes(path);
  const std::size_t width = SampleWidth(back.info.data_type);
  const std::size_t samples = back.info.samples;
  // The data file must hold the samples and nothing else: 3 spectra of 4 float32 samples make
  // exactly 4 * 4 * 3 = 48 bytes.
  EXPECT_EQ(bytes.size(), width * samples * back.info.lines);
  // The size test in the loop condition stops at the last complete spectrum, so a short file is
  // never read past its end. With 16 bytes a spectrum, a file of 40 bytes gives two spectra and
  // the remaining 8 bytes are left alone.
  for (std::int32_t i = 0; i < back.info.lines && bytes.size() >= width * samples * (i + 1); ++i) {
    std::vector<double> values(samples);
    // Converting by the header's own data type and byte order lets callers compare libraries of
    // different storage as plain doubles.
    ConvertSamples(bytes.data() + i * width * samples, back.info.data_type, back.info.byte_order,
                   samples, values.data());
    back.spectra.push_back(values);
  }
  return back;
}

// The header values a library copied whole keeps (its names are checked by
// each caller: a copy names the spectra its source left unnamed).
void ExpectCopiedHeaderValues(const ST_ImageHeaderInfo& copy, const ST_ImageHeaderInfo& original) {
  EXPECT_EQ(copy.samples, original.samples);
  EXPECT_EQ(copy.lines, original.lines);
  EXPECT_EQ(copy.data_type, original.data_type);
  EXPECT_EQ(copy.byte_order, original.byte_order);
  EXPECT_EQ(copy.wavelength_units, original.wavelength_units);
  // Compared element by element as exact doubles, so a copy that rounds a wavelength when writing
  // its header fails here.
  EXPECT_EQ(copy.wavelength, original.wavelength);
  EXPECT_EQ(copy.reflectance_scale_factor, original.reflectance_scale_factor);
}

// Equal as doubles, NaN equal to NaN.
bool Same(double a, double b) {
  // The second half is needed because NaN never compares equal to itself; without it a missing
  // value could not match a missing value.
  return a == b || (std::isnan(a) && std::isnan(b));
}
MATCHER_P(SameValues, expected, "") {
  // The size comparison must come first: std::equal takes its length from `arg` alone and would
  // run past the end of a shorter `expected`.
  return arg.size() == expected.size() &&
         std::equal(arg.begin(), arg.end(), expected.begin(), Same);
}

// The values a data type stores for `values`: float32 rounds, the others
// hold the values of these tests exactly.
std::vector<double> Stored(std::vector<double> values, int data_type) {
  // Data type 4 is float32. For example 0.3333333333333333 becomes 0.3333333432674408, which is
  // what a reader then returns as a double; NaN stays NaN.
  if (data_type == 4) {
    for (double& v : values) v = static_cast<float>(v);
  }
  return values;
}

// spectra[s][i] is the value of names[s] at wavelengths[i]. Each spectrum needs as many values as
// there are wavelengths, because WideCsv and LongCsv index without checking.
struct Table {
  std::vector<std::string> names;
  std::vector<double> wavelengths;
  std::vector<std::vector<double>> spectra;  // NaN: an empty field
};

// Seventeen significant digits are enough for any double to be read back as the same double, at
// the price of longer text: 0.1 is written as 0.10000000000000001. The longest result has 24
// characters, so the buffer cannot cut it off.
std::string Field(double value) {
  if (std::isnan(value)) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Quotes only names holding a comma, a double quote or a line feed, and doubles each inner quote:
// Dry "A" grass becomes "Dry ""A"" grass". Other names go out bare, so the tables hold both quoted
// and plain fields.
std::string Quote(const std::string& name) {
  if (name.find_first_of(",\"\n") == std::string::npos) return name;
  std::string quoted = "\"";
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// One row per wavelength and one column per spectrum, so the inner loop takes the i-th value of
// every spectrum in turn. Lines end in CRLF, whereas LongCsv uses a bare LF, so the two writers
// also cover both line ends.
std::string WideCsv(const Table& table) {
  std::string text = "wavelength";
  for (const std::string& name : table.names) text += "," + Quote(name);
  text += "\r\n";
  for (std::size_t i = 0; i < table.wavelengths.size(); ++i) {
    text += Field(table.wavelengths[i]);
    for (const auto& spectrum : table.spectra) text += "," + Field(spectrum[i]);
    text += "\r\n";
  }
  return text;
}

// One row per value, with all rows of a spectrum together. A missing value keeps its row and
// leaves the last field empty, so the spectrum still has a sample at that wavelength.
std::string LongCsv(const Table& table) {
  std::string text = "name,wavelength,value\n";
  for (std::size_t s = 0; s < table.names.size(); ++s) {
    for (std::size_t i = 0; i < table.wavelengths.size(); ++i) {
      text += Quote(table.names[s]) + "," + Field(table.wavelengths[i]) + "," +
              Field(table.spectra[s][i]) + "\n";
    }
  }
  return text;
}

// Small, but chosen to hit several edges at once: a name that needs quoting, a name with a
// two-byte UTF-8 character, a fractional wavelength, a missing value, and values such as 0.05 and
// 1e-7 that float32 must round.
Table FieldSpectra() {
  return {{"Green grass", "Dry \"A\" grass", "Schnee \xC3\xA9"},
          {400, 450.5, 500, 2500.25},
          {{0.05, 0.1, 0.3333333333333333, 0.9}, {0.2, kNan, 0.25, 1e-7}, {0.95, 0.96, 0.97, 0.5}}};
}

using MakeLibrary = ToolTest;

TEST_F(MakeLibrary, CsvTablesInBothFormsReadBackAsWritten) {
  const Table table = FieldSpectra();
  // As spreadsheets save it: a byte-order mark first, lines ending in CRLF.
  Write("wide.csv", "\xEF\xBB\xBF" + WideCsv(table));
  Write("long.csv", LongCsv(table));
  for (const char* csv : {"wide.csv", "long.csv"}) {
    for (int data_type : {4, 5}) {
      SCOPED_TRACE(testing::Message() << csv << ", data type " << data_type);
      // Data type and table name both go into the file name, as in lib4wide.csv.sli, so the four
      // runs do not meet an existing library and need no --force.
      const std::string out = "lib" + std::to_string(data_type) + csv + ".sli";
      const ToolRun run =
          Run({"make-library", out, "--csv", csv, "--data-type", std::to_string(data_type),
               "--units", "Nanometers", "--description", "field spectra, 2026"});
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_THAT(run.out, HasSubstr("3 spectra of 4 samples"));
      const ReadBack back = ReadLibrary(Path(out));
      EXPECT_EQ(back.info.spectra_names, table.names);
      EXPECT_EQ(back.info.wavelength, table.wavelengths);
      EXPECT_EQ(back.info.wavelength_units, "Nanometers");
      EXPECT_EQ(back.info.description, "field spectra, 2026");
      EXPECT_EQ(back.info.data_type, data_type);
      EXPECT_EQ(back.info.file_type, "ENVI Spectral Library");
      // Fatal, because the loop below indexes three spectra.
      ASSERT_EQ(back.spectra.size(), 3u);
      for (std::size_t s = 0; s < 3; ++s) {
        // The expected values pass through Stored, so data type 4 is held to the nearest float32
        // and data type 5 to the exact double.
        EXPECT_THAT(back.spectra[s], SameValues(Stored(table.spectra[s], data_type)));
      }
    }
  }
}

// Tables as `varnholt export` writes them: shortest number texts, LF line
// ends, quoted names, empty fields for missing values.
struct ExportedTable {
  int data_type;
  std::string wide;
  // A table of its own with other names and values, not the wide table in another shape; each is
  // only compared with an export in its own form.
  std::string long_form;
};

// The same table but for the values from column `first_value` on, which
// need only be the same float32 (export prints the stored float's double).
void ExpectSameAsFloat32(const std::string& got, const std::string& expected,
                         std::size_t first_value) {
  // Text cannot be compared directly for float32: 0.05 in the table comes back as
  // 0.05000000074505806. The heading and the columns before `first_value` must still match as
  // text.
  const std::vector<std::string> got_lines = Lines(got);
  const std::vector<std::string> expected_lines = Lines(expected);
  ASSERT_EQ(got_lines.size(), expected_lines.size()) << got;
  EXPECT_EQ(got_lines.front(), expected_lines.front());
  // Splits at every comma and knows nothing of quotes. That is enough because the rows passed to
  // it hold only numbers and the names a and b; the quoted names stand in the heading, which is
  // compared whole above.
  const auto fields = [](const std::string& line) {
    // Starting with one empty cell makes a line of n commas give n + 1 cells, so a trailing comma
    // yields an empty last cell, which is how a missing value in the last column appears.
    std::vector<std::string> cells(1);
    for (char c : line) {
      if (c == ',') {
        cells.emplace_back();
      } else {
        cells.back().push_back(c);
      }
    }
    return cells;
  };
  for (std::size_t i = 1; i < got_lines.size(); ++i) {
    SCOPED_TRACE(expected_lines[i]);
    const std::vector<std::string> a = fields(got_lines[i]);
    const std::vector<std::string> b = fields(expected_lines[i]);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
      // Empty cells are compared as text because std::stod throws on an empty string. This also
      // makes a missing value on one side fail against a number on the other.
      if (k < first_value || a[k].empty() || b[k].empty()) {
        EXPECT_EQ(a[k], b[k]);
      } else {
        // Both sides are narrowed to float, so the short text of the table and the longer text of
        // the export agree when they name the same stored float.
        EXPECT_EQ(static_cast<float>(std::stod(a[k])), static_cast<float>(std::stod(b[k])));
      }
    }
  }
}

TEST_F(MakeLibrary, CsvThroughALibraryAndBackThroughExportIsTheSameTable) {
  // Each text is already in the form export writes, so it can serve as both input and expected
  // output. The float64 tables hold values float32 would lose: 0.30000000000000004 needs all its
  // digits, 1e-300 is below float32's range and 1.7976931348623157e+308 is above it.
  const ExportedTable tables[] = {
      // float32: the values come back as the same floats.
      {4,
       "wavelength,Green grass,\"Dry \"\"A\"\" grass\",Snow\n"
       "400,0.05,0.2,0.95\n450.5,0.1,,0.96\n500,0.25,0.3333333,0.97\n2500.25,0.9,1e-07,0.5\n",
       "name,wavelength,value\na,400,0.5\na,500,\nb,400,1234.5\nb,500,-0.001\n"},
      // float64: every double does.
      {5,
       "wavelength,Green grass,\"Dry \"\"A\"\" grass\",Snow\n"
       "400,0.30000000000000004,0.2,0.95\n450.5,0.1,,0.96\n"
       "500,0.3333333333333333,1e-300,0.97\n2500.25,0.9,1.7976931348623157e+308,0.5\n",
       "name,wavelength,value\na,400,0.1\na,500,\nb,400,2.718281828459045\nb,500,-1e-07\n"},
  };
  for (const ExportedTable& table : tables) {
    for (const bool long_form : {false, true}) {
      SCOPED_TRACE(testing::Message() << "data type " << table.data_type
                                      << (long_form ? ", long form" : ", wide form"));
      const std::string& csv = long_form ? table.long_form : table.wide;
      Write("in.csv", csv);
      // The four runs share in.csv and lib.sli, so every run after the first needs --force.
      const ToolRun made = Run({"make-library", "lib.sli", "--csv", "in.csv", "--data-type",
                                std::to_string(table.data_type), "--force"});
      ASSERT_EQ(made.status, 0) << made.err;
      std::vector<std::string> args = {"export", "lib.sli"};
      if (long_form) args.push_back("--long");
      const ToolRun exported = Run(args);
      ASSERT_EQ(exported.status, 0) << exported.err;
      if (table.data_type == 5) {
        EXPECT_EQ(exported.out, csv);
      } else {
        // The first value column is 2 in the long form, after name and wavelength, and 1 in the
        // wide form, after wavelength.
        ExpectSameAsFloat32(exported.out, csv, long_form ? 2 : 1);
      }
    }
  }
}

// The two samples differ in byte order. Identical bytes therefore show that a library copied from
// a single source keeps that source's order and is not converted to little endian, as happens when
// sources disagree.
TEST_F(MakeLibrary, LibraryCopiedWholeKeepsItsDataFileByteForByte) {
  for (const char* sample : {"surfaces.sli", "surfaces_be.sli"}) {
    SCOPED_TRACE(sample);
    const ToolRun run = Run({"make-library", "copy.sli", "--from", SampleData(sample), "--force"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two binary files into the test
    // log.
    EXPECT_TRUE(ReadFileBytes(Path("copy.sli")) == ReadFileBytes(SampleData(sample)));
    CImageHeaderInfo original;
    ASSERT_TRUE(original.ReadImageHeaderInfo(SampleData(sample).c_str()));
    const ReadBack copy = ReadLibrary(Path("copy.sli"));
    ExpectCopiedHeaderValues(copy.info, original.info);
    EXPECT_EQ(copy.info.spectra_names, original.info.spectra_names);
    // Whole numbers are expected with a trailing point, so the factor reads as "1." and not as
    // "1".
    EXPECT_THAT(ReadFileBytes(Path("copy.hdr")), HasSubstr("reflectance scale factor = 1.\n"));
  }
}

// Every spectral library of the corpus whose data file is there, copied
// whole: the same bytes and the same header values.
TEST_F(MakeLibrary, CorpusLibrariesCopiedWholeKeepTheirBytesAndValues) {
  VARNHOLT_REQUIRE_CORPUS();
  // Both numbers the output files, so that no two copies collide, and counts the libraries for the
  // check at the end.
  int copied = 0;
  for (const fs::path& header_path : CorpusHeaders()) {
    const std::string header = ReadFileBytes(header_path.string());
    if (header.find("ENVI Spectral Library") == std::string::npos) continue;
    // lib.hdr or lib.sli.hdr beside lib.sli; the command finds either.
    fs::path data = header_path;
    // For lib.sli.hdr the stem is lib.sli, so dropping .hdr gives the data file. For lib.hdr the
    // stem has no .sli, so .hdr is replaced and the result is again lib.sli.
    data.replace_extension(header_path.stem().extension() == ".sli" ? "" : ".sli");
    if (!fs::exists(data)) continue;
    SCOPED_TRACE(data.string());
    const std::string copy = "copy" + std::to_string(copied++) + ".sli";
    const ToolRun run = Run({"make-library", copy, "--from", data.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadFileBytes(Path(copy)) == ReadFileBytes(data.string()));
    CImageHeaderInfo original;
    ASSERT_TRUE(original.ReadImageHeaderInfo(header_path.c_str()));
    const ReadBack back = ReadLibrary(Path(copy));
    ExpectCopiedHeaderValues(back.info, original.info);
    // Names the header lacks are made from the index.
    for (std::size_t i = 0; i < back.info.spectra_names.size(); ++i) {
      // The made-up names count from zero and use the spectrum's position in the library: a source
      // with 4 spectra and 2 names gives "spectrum 2" and "spectrum 3" for the last two.
      EXPECT_EQ(back.info.spectra_names[i], i < original.info.spectra_names.size()
                                                ? original.info.spectra_names[i]
                                                : "spectrum " + std::to_string(i));
    }
  }
  // Headers of other file types or without a data file are skipped silently, so without a minimum
  // the test could pass having copied nothing.
  EXPECT_GE(copied, 11);
}

TEST_F(MakeLibrary, SubsetsAndRenamesReadBackAsAsked) {
  const std::string surfaces = SampleData("surfaces.sli");
  const ReadBack original = ReadLibrary(surfaces);
  // Each --index and --name picks from the --from before it, and indexes count from zero. Here
  // surfaces.sli gives spectra 3, Snow and 0, in that order, and surfaces_be.sli then gives its
  // Kaolinite.
  const ToolRun run =
      Run({"make-library", "subset.sli", "--from", surfaces, "--index", "3", "--name", "Snow",
           "--index", "0", "--from", SampleData("surfaces_be.sli"), "--name", "Kaolinite",
           "--rename", "Kaolinite=Kaolinite (big endian)", "--rename", "Snow=Neve"});
  ASSERT_EQ(run.status, 0) << run.err;
  const ReadBack subset = ReadLibrary(Path("subset.sli"));
  // The order is the order of asking, not the order in the source. One --rename applies to every
  // spectrum of that name, so both Kaolinites change, whichever source they came from.
  EXPECT_EQ(subset.info.spectra_names,
            (std::vector<std::string>{"Kaolinite (big endian)", "Neve", "Green grass",
                                      "Kaolinite (big endian)"}));
  // The sources differ in byte order: the default is little endian, and the
  // big-endian spectrum is converted into it.
  EXPECT_EQ(subset.info.byte_order, 0);
  ASSERT_EQ(subset.spectra.size(), 4u);
  EXPECT_EQ(subset.spectra[0], original.spectra[3]);
  EXPECT_EQ(subset.spectra[1], original.spectra[11]);
  EXPECT_EQ(subset.spectra[2], original.spectra[0]);
  // Compared with a spectrum of surfaces.sli although it came from surfaces_be.sli: the test
  // relies on both samples holding the same Kaolinite values, so a missing byte swap would show
  // here.
  EXPECT_EQ(subset.spectra[3], original.spectra[3]);
  // Duplicates are counted after renaming, which is why the warning shows the new name.
  EXPECT_THAT(run.err, HasSubstr("2 spectra are named 'Kaolinite (big endian)'"));
}

TEST_F(MakeLibrary, EntriesOfTheSourcesAreCarriedWhenTheyAgree) {
  // The two lists have three items each, one for each of the three samples of the libraries made
  // below. The line break inside the fwhm braces checks that a list may span lines in a source
  // header.
  const std::string extra =
      "reflectance scale factor = 10000\ndata ignore value = -9999\n"
      "fwhm = {\n 10, 10, 12}\nbbl = {1, 0, 1}\n";
  LibraryContents contents;
  // The -9999 among the samples is the value the headers declare as ignored; 16-bit data type 2
  // holds it exactly.
  contents.spectra = {{1, 2, 3}, {4, -9999, 6}};
  contents.names = {"a", "b"};
  contents.wavelengths = {400, 500, 600};
  contents.data_type = 2;
  WriteLibrary("one", contents);
  WriteLibrary("two", contents);
  for (const char* name : {"one.hdr", "two.hdr"}) {
    Write(name, ReadFileBytes(Path(name)) + extra);
  }
  ToolRun run = Run({"make-library", "both.sli", "--from", "one.sli", "--from", "two.sli"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string header = ReadFileBytes(Path("both.hdr"));
  EXPECT_THAT(header, HasSubstr("\nreflectance scale factor = 10000.\n"));
  EXPECT_THAT(header, HasSubstr("\ndata ignore value = -9999.\n"));
  // The lists are not copied as text: fwhm was given over two lines with plain integers and comes
  // out on one line with real numbers.
  EXPECT_THAT(header, HasSubstr("\nfwhm = {\n10., 10., 12.}\n"));
  EXPECT_THAT(header, HasSubstr("\nbbl = {\n1., 0., 1.}\n"));
  // No --data-type was given, so this is the type on which both sources agree.
  EXPECT_THAT(header, HasSubstr("\ndata type = 2\n"));

  // Another ignore value is dropped with a warning; another scale factor is
  // refused.
  Write("two.hdr", ReadFileBytes(Path("two.hdr")) + "data ignore value = 0\n");
  run = Run({"make-library", "mixed.sli", "--from", "one.sli", "--from", "two.sli"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("warning: the sources differ in their data ignore value"));
  // On disagreement the entry is left out altogether, with neither source's value preferred.
  EXPECT_THAT(ReadFileBytes(Path("mixed.hdr")), Not(HasSubstr("data ignore value")));
  // A scale factor changes what every stored number means, so 10000 against 1 stops the command,
  // unlike the ignore value above, and no library is written.
  Write("two.hdr", ReadFileBytes(Path("two.hdr")) + "reflectance scale factor = 1\n");
  run = Run({"make-library", "refused.sli", "--from", "one.sli", "--from", "two.sli"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("reflectance scale factor"));
  EXPECT_FALSE(fs::exists(Path("refused.sli")));
}

TEST_F(MakeLibrary, UnitsComeFromTheLibrariesWhenTheyAgree) {
  LibraryContents contents;
  contents.spectra = {{1, 2}};
  contents.names = {"a"};
  contents.wavelengths = {0.4, 0.5};
  contents.units = "Micrometers";
  WriteLibrary("micro", contents);
  // Names the same unit as "Micrometers" in other words. Between libraries the two spellings count
  // as different, so the entry is dropped with a warning until --units settles it.
  contents.units = "um";
  WriteLibrary("um", contents);

  ToolRun run = Run({"make-library", "same.sli", "--from", "micro.sli", "--from", "micro.sli"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadLibrary(Path("same.sli")).info.wavelength_units, "Micrometers");
  run = Run({"make-library", "differ.sli", "--from", "micro.sli", "--from", "um.sli"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("warning: the sources differ in their wavelength units"));
  EXPECT_THAT(ReadFileBytes(Path("differ.hdr")), Not(HasSubstr("wavelength units")));
  run = Run({"make-library", "given.sli", "--from", "micro.sli", "--from", "um.sli", "--units",
             "Micrometers"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The search is for the word "units" and not for an empty stderr, because both sources hold a
  // spectrum named 'a' and duplicate names draw a warning of their own.
  EXPECT_THAT(run.err, Not(HasSubstr("units")));
  EXPECT_EQ(ReadLibrary(Path("given.sli")).info.wavelength_units, "Micrometers");
}

// Spectral Python and GDAL's ENVI driver read what this library wrote.
TEST_F(MakeLibrary, IndependentReadersGetTheSameValuesAndNames) {
  // Whole numbers from 0 to 32767, which data types 2 and 12 as well as both float types hold
  // exactly; 32767 is the largest value of a signed 16-bit sample.
  const Table table = {{"Green grass", "Dry (1) grass", "Kaolinite"},
                       {400, 450.5, 500, 2500.25, 2600},
                       {{0, 1, 250, 32767, 7}, {12, 11, 10, 9, 8}, {65, 0, 3, 1000, 2}}};
  Write("table.csv", WideCsv(table));
  const Table single = {{"Lone grass"}, {550}, {{0.25}}};
  Write("single.csv", WideCsv(single));
  // Keeps the names and wavelengths and replaces only the first spectrum. It is used for data
  // types 4 and 5 alone, since the command refuses fractions for an integer type.
  Table fractional = table;
  fractional.spectra[0] = {0.05, 0.1, 0.3333333333333333, 0.9, 1e-7};
  Write("fractional.csv", WideCsv(fractional));
  // Every library is made first; one run of the script then reads them all.
  struct Made {
    std::string data;
    int data_type;
    // Points at one of the tables declared above, which outlive the list.
    const Table* table;
  };
  std::vector<Made> made;
  // The arguments are the script, "gdal_copies", and then a data file and header file for each
  // library, appended as the libraries are made.
  std::vector<std::string> script = {VARNHOLT_INTEROP_SCRIPT, "gdal_copies"};
  // Four data types in two byte orders give eight libraries, named by both numbers: lib121 is data
  // type 12 in byte order 1. The single-sample library below makes nine.
  for (int data_type : {4, 5, 2, 12}) {
    for (int byte_order : {0, 1}) {
      const bool whole = data_type == 2 || data_type == 12;
      const std::string name = "lib" + std::to_string(data_type) + std::to_string(byte_order);
      const ToolRun run = Run(
          {"make-library", name + ".sli", "--csv", whole ? "table.csv" : "fractional.csv",
           "--data-type", std::to_string(data_type), "--byte-order", std::to_string(byte_order)});
      ASSERT_EQ(run.status, 0) << run.err;
      made.push_back({name + ".sli", data_type, whole ? &table : &fractional});
      script.insert(script.end(), {name + ".sli", name + ".hdr"});
    }
  }
  // One spectrum of one sample: every list holds a single item.
  const ToolRun one = Run({"make-library", "single.sli", "--csv", "single.csv"});
  ASSERT_EQ(one.status, 0) << one.err;
  made.push_back({"single.sli", 4, &single});
  script.insert(script.end(), {"single.sli", "single.hdr"});
  const ToolRun read = RunProgram("/usr/bin/python3", script);
  ASSERT_EQ(read.status, 0) << read.err;
  const nlohmann::json results = nlohmann::json::parse(read.out);
  // The script passes numbers as text. JSON itself has no NaN or infinity, while strtod reads
  // both, and full-precision text survives the trip unchanged.
  const auto numbers = [](const nlohmann::json& texts) {
    std::vector<double> values;
    for (const auto& text : texts)
      values.push_back(std::strtod(text.get<std::string>().c_str(), nullptr));
    return values;
  };
  for (const Made& library : made) {
    for (const char* reader : {"spectral_python", "gdal"}) {
      SCOPED_TRACE(testing::Message() << library.data << " read by " << reader);
      // at() throws when a library or reader is absent from the results, so a reader that was
      // skipped fails the test and cannot pass unnoticed.
      const nlohmann::json& got = results.at(library.data).at(reader);
      EXPECT_EQ(got.at("names").get<std::vector<std::string>>(), library.table->names);
      EXPECT_EQ(numbers(got.at("wavelengths")), library.table->wavelengths);
      ASSERT_EQ(got.at("values").size(), library.table->spectra.size());
      for (std::size_t s = 0; s < library.table->spectra.size(); ++s) {
        EXPECT_THAT(numbers(got.at("values")[s]),
                    SameValues(Stored(library.table->spectra[s], library.data_type)));
      }
    }
  }
}

// Directory iteration has no specified order, hence the sort. Only names are returned, so
// comparing two listings reveals files added or removed but not files whose contents changed.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Every common line end reads alike, and a trailing comma (spreadsheets end each line with one)
// makes no spectrum without a name or values.
TEST_F(MakeLibrary, CsvLineEndsAndTrailingCommasGiveTheSameSpectra) {
  struct Case {
    const char* what;
    std::string csv;
    const char* exported;
  };
  // What every case but the last must export. The value of b at 500 is missing, so the cases also
  // show that a real empty field is kept while the one after a trailing comma is dropped.
  const char* const two = "wavelength,a,b\n400,1,2\n500,3,\n";
  // In "500,3,," the third field is the missing value of b and the fourth belongs to a column with
  // neither name nor values, which is dropped. Rows may then be shorter than the heading by such
  // columns, as in "trailing comma on the heading only". A row lacking the field of a named column
  // is still an error, tested under "ragged row" below.
  const Case cases[] = {
      {"LF", "wavelength,a,b\n400,1,2\n500,3,\n", two},
      {"CRLF", "wavelength,a,b\r\n400,1,2\r\n500,3,\r\n", two},
      {"CR", "wavelength,a,b\r400,1,2\r500,3,\r", two},
      {"CR, no final line end", "wavelength,a,b\r400,1,2\r500,3,", two},
      {"trailing comma on every line", "wavelength,a,b,\n400,1,2,\n500,3,,\n", two},
      {"trailing comma on the heading only", "wavelength,a,b,\n400,1,2\n500,3,\n", two},
      {"trailing commas", "wavelength,a,b,,\r\n400,1,2,,\r\n500,3,\r\n", two},
      {"long form, CR and trailing commas",
       "name,wavelength,value,\ra,400,1\ra,500,3,\r"
       "b,400,2,\rb,500,,\r",
       two},
      // A column with values but no name is a spectrum, as it always was.
      {"nameless column with values", "wavelength,a,\n400,1,2\n500,3,\n",
       "wavelength,a,spectrum 1\n400,1,2\n500,3,\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("in.csv", c.csv);
    const ToolRun made = Run({"make-library", "lib.sli", "--csv", "in.csv", "--force"});
    ASSERT_EQ(made.status, 0) << made.err;
    const ToolRun exported = Run({"export", "lib.sli"});
    EXPECT_EQ(exported.out, c.exported);
  }
  // A FIFO is refused at once rather than waited on.
  ASSERT_EQ(::mkfifo(Path("fifo.csv").c_str(), 0600), 0);
  // Nothing opens the FIFO for writing, so an ordinary blocking open for reading would hang the
  // test.
  const ToolRun fifo = Run({"make-library", "fifo.sli", "--csv", "fifo.csv"});
  EXPECT_EQ(fifo.status, 1);
  EXPECT_EQ(fifo.err, "varnholt: cannot read fifo.csv: not a regular file\n");
}

TEST_F(MakeLibrary, BadInputGetsOneClearLineAndNothingIsWritten) {
  struct Case {
    const char* what;
    // Null means that no in.csv is written and no --csv in.csv is passed. An empty string is
    // different: it makes an empty table, which is a case of its own.
    const char* csv;
    // Added after --csv in.csv when a table is given; otherwise these arguments name the sources
    // themselves.
    std::vector<std::string> args;
    const char* message;  // a regular expression for the whole of stderr
  };
  const std::string wide = "wavelength,a,b\n400,1,2\n500,3,4\n";
  const Case cases[] = {
      {"ragged row",
       "wavelength,a,b\n400,1,2\n500,3\n",
       {},
       ".*in.csv:3: 2 fields where the heading has 3\n"},
      {"non-numeric value",
       "wavelength,a\n400,0.5\n500,high\n",
       {},
       ".*in.csv:3: value 'high' is not a number\n"},
      {"repeated wavelength",
       "wavelength,a\n400,0.5\n500,0.6\n 400 ,0.7\n",
       {},
       ".*in.csv:4: the wavelength 400 is given again \\(first on line 2\\)\n"},
      {"repeated wavelength in a long table",
       "name,wavelength,value\na,400,1\nb,400,2\nb,500,3\nb,400,4\n",
       {},
       ".*in.csv:5: the wavelength 400 is given again \\(first on line 3\\)\n"},
      {"units no one knows",
       "wavelength (furlongs),a\n400,0.5\n",
       {},
       ".*in.csv:1: the heading 'wavelength \\(furlongs\\)' names units ENVI does not know.*\n"},
      {"non-numeric wavelength",
       "name,wavelength,value\na,4OO,1\n",
       {},
       ".*in.csv:2: wavelength '4OO' is not a number\n"},
      {"NaN wavelength",
       "wavelength,a\n400,1\nnan,2\n",
       {},
       "varnholt: wavelength value 2 is nan: a header holds finite numbers only.*\n"},
      {"infinite wavelength",
       "name,wavelength,value\na,400,1\na,-inf,2\n",
       {},
       "varnholt: wavelength value 2 is -inf: a header holds finite numbers only.*\n"},
      {"empty table", "", {}, ".*in.csv: the table is empty\n"},
      {"heading only", "wavelength,a,b\n", {}, ".*in.csv: the table holds no spectra\n"},
      {"other heading", "lambda,a\n1,2\n", {}, ".*in.csv:1: expected the heading .*\n"},
      {"unclosed quote",
       "wavelength,\"a\n400,1\n",
       {},
       ".*in.csv:1: a quoted field is never closed\n"},
      {"missing source",
       nullptr,
       {"--from", "absent.sli"},
       "(.*[Nn]o such file.*absent.sli|.*absent.sli.*[Nn]o such file.*)\n"},
      {"library without a header",
       nullptr,
       {"--from", "wide.csv"},
       ".*no ENVI header found beside wide.csv.*\n"},
      {"library cut short",
       nullptr,
       {"--from", "cut.sli"},
       ".*cut.sli holds 12 bytes; its header describes 16 \\(2 samples x 2 spectra x 4 "
       "bytes\\)\n"},
      {"missing table",
       nullptr,
       {"--csv", "absent.csv"},
       ".*cannot read absent.csv: No such file or directory\n"},
      {"comma in a name",
       "wavelength,\"a, b\"\n400,1\n",
       {},
       ".*spectrum 'a, b' of in.csv: a name holding a comma.*--rename OLD=NEW\n"},
      {"other axis",
       nullptr,
       {"--csv", "wide.csv", "--csv", "shifted.csv"},
       ".*spectrum 'c' of shifted.csv has wavelength 501 at sample 2 where spectrum 'a' of "
       "wide.csv has 500; .*\n"},
      {"fewer samples",
       nullptr,
       {"--csv", "wide.csv", "--csv", "short.csv"},
       ".*spectrum 'c' of short.csv has 1 samples; spectrum 'a' of wide.csv has 2\n"},
      {"value for an integer type",
       "wavelength,a\n400,1.5\n",
       {"--data-type", "2"},
       ".*spectrum 'a' of in.csv: sample 1 is 1.5, which data type 2 .* cannot hold exactly; "
       "choose another --data-type\n"},
      {"missing value for an integer type",
       "wavelength,a\n400,\n",
       {"--data-type", "12"},
       ".*sample 1 is missing, which data type 12 .*\n"},
      {"no such spectrum",
       nullptr,
       {"--from", "lib.sli", "--name", "c"},
       ".*no spectrum named 'c' in lib.sli.*\n"},
      {"no such index",
       nullptr,
       {"--from", "lib.sli", "--index", "2"},
       ".*no spectrum with index 2 in lib.sli, which holds 2\n"},
      {"rename of nothing",
       nullptr,
       {"--csv", "wide.csv", "--rename", "x=y"},
       ".*--rename 'x': no spectrum of that name\n"},
      {"existing library",
       nullptr,
       {"--csv", "wide.csv"},
       ".*out.sli exists; pass --force to replace the library out.sli\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty directory, so an in.csv or out.sli from an earlier case
    // cannot influence the next.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Write("wide.csv", wide);
    Write("shifted.csv", "wavelength,c\n400,1\n501,2\n");
    Write("short.csv", "wavelength,c\n400,1\n");
    LibraryContents library;
    library.spectra = {{1, 2}, {3, 4}};
    library.names = {"a", "b"};
    library.wavelengths = {400, 500};
    WriteLibrary("lib", library);
    WriteLibrary("cut", library);
    // The header is left as written, so it still describes 2 samples x 2 spectra x 4 bytes = 16
    // bytes.
    fs::resize_file(Path("cut.sli"), 12);  // one spectrum and a half
    // Only this case may find out.sli in place; in the others its presence could itself cause the
    // refusal and hide the fault under test.
    if (std::string(c.what) == "existing library") Write("out.sli", "old");
    std::vector<std::string> args = {"make-library", "out.sli"};
    if (c.csv != nullptr) {
      Write("in.csv", c.csv);
      args.insert(args.end(), {"--csv", "in.csv"});
    }
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Taken after all inputs are in place, so any difference afterwards comes from the command,
    // including temporary files it might leave.
    const std::vector<std::string> before = Entries(dir_);
    const ToolRun run = Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, MatchesRegex(c.message));
    // Counted separately because ".*" can run across a line end in some regex engines, so a match
    // alone does not prove that there is just one line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(Entries(dir_), before);
  }
}

// The headings people write: letter case, units in the heading, other
// delimiters; the units taken when --units is not given.
TEST_F(MakeLibrary, CsvHeadingsDelimitersAndUnitsAsPeopleWriteThem) {
  struct Case {
    const char* csv;
    std::vector<std::string> args;
    // Units found in a heading are stored under ENVI's name, so "nm" becomes "Nanometers". Units
    // given with --units are stored as typed, and "nm" stays "nm". Empty means neither source
    // named any.
    const char* units;  // as the library's header then says
    std::vector<std::string> names;
  };
  // The delimiter is found from the heading. The tab-separated case has two tabs and one
  // semicolon, so the tab wins and "dry; grass" stays one name.
  const std::vector<Case> cases = {
      {"Wavelength,a,b\n400,1,2\n500,3,4\n", {}, "", {"a", "b"}},
      {"wavelength (nm),a,b\n400,1,2\n500,3,4\n", {}, "Nanometers", {"a", "b"}},
      {"Wavelength_um,a,b\n400,1,2\n500,3,4\n", {}, "Micrometers", {"a", "b"}},
      {"WAVELENGTH [\xC2\xB5m];a;b\r\n400;1;2\r\n500;3;4\r\n", {}, "Micrometers", {"a", "b"}},
      {"wavelength\tdry; grass\tb\n400\t1\t2\n500\t3\t4\n", {}, "", {"dry; grass", "b"}},
      {"Name,Wavelength (nm),Value\na,400,1\na,500,3\nb,400,2\nb,500,4\n",
       {},
       "Nanometers",
       {"a", "b"}},
      // --units naming the heading's units another way is no contradiction.
      {"wavelength (nm),a,b\n400,1,2\n500,3,4\n", {"--units", "nm"}, "nm", {"a", "b"}},
      // Forced: the comma, where the heading holds more semicolons.
      {"wavelength,a;1;2\n400,1\n500,3\n", {"--delimiter", ","}, "", {"a;1;2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    Write("in.csv", c.csv);
    std::vector<std::string> args = {"make-library", "out.sli", "--csv", "in.csv", "--force"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = Run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const ReadBack back = ReadLibrary(Path("out.sli"));
    EXPECT_EQ(back.info.wavelength_units, c.units);
    EXPECT_EQ(back.info.spectra_names, c.names);
    EXPECT_EQ(back.info.wavelength, (std::vector<double>{400, 500}));
    ASSERT_FALSE(back.spectra.empty());
    // Every case puts 1 at 400 and 3 at 500 in its first spectrum, so a wrong delimiter or a
    // mix-up of rows and columns shows here.
    EXPECT_EQ(back.spectra[0], (std::vector<double>{1, 3}));
  }

  // --units contradicting the heading is refused.
  Write("in.csv", "wavelength (nm),a\n400,1\n");
  const ToolRun run =
      Run({"make-library", "out.sli", "--csv", "in.csv", "--force", "--units", "Micrometers"});
  // A contradiction on the command line gives status 2, unlike the status 1 that faulty tables and
  // libraries give.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "varnholt: make-library: the wavelength heading of in.csv says Nanometers, but "
            "--units says Micrometers\n");
}

// ENVI lets wavelengths run in any order: kept with a warning, or sorted.
TEST_F(MakeLibrary, CsvWavelengthsOutOfOrderAreKeptOrSorted) {
  Write("in.csv", "wavelength,a,b\n500,3,4\n400,1,2\n600,5,6\n");
  ToolRun run = Run({"make-library", "kept.sli", "--csv", "in.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "varnholt: warning: in.csv:3: the wavelengths do not increase; the library keeps "
            "them in this order (--sort sorts them)\n");
  ReadBack back = ReadLibrary(Path("kept.sli"));
  EXPECT_EQ(back.info.wavelength, (std::vector<double>{500, 400, 600}));
  EXPECT_EQ(back.spectra[1], (std::vector<double>{4, 2, 6}));

  run = Run({"make-library", "sorted.sli", "--csv", "in.csv", "--sort"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  back = ReadLibrary(Path("sorted.sli"));
  EXPECT_EQ(back.info.wavelength, (std::vector<double>{400, 500, 600}));
  // Values move with their wavelengths: a was 3, 1, 5 at 500, 400, 600 and becomes 1, 3, 5 at 400,
  // 500, 600. With --sort there is nothing left to warn about.
  EXPECT_EQ(back.spectra[0], (std::vector<double>{1, 3, 5}));
  EXPECT_EQ(back.spectra[1], (std::vector<double>{2, 4, 6}));
}

TEST_F(MakeLibrary, DuplicateNamesAreWrittenWithAWarning) {
  // The second group of a rows follows b, so it begins a new spectrum and its 400 is no repeat.
  // The same wavelength twice within one unbroken run of a name is an error, as tested under
  // "repeated wavelength in a long table".
  Write("in.csv", "name,wavelength,value\na,400,1\na,500,2\nb,400,3\nb,500,4\na,400,5\na,500,6\n");
  const ToolRun run = Run({"make-library", "out.sli", "--csv", "in.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "varnholt: warning: 2 spectra are named 'a'; a choice by name takes the first\n");
  const ReadBack back = ReadLibrary(Path("out.sli"));
  EXPECT_EQ(back.info.spectra_names, (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(back.spectra.back(), (std::vector<double>{5, 6}));
}

TEST_F(MakeLibrary, ForceReplacesTheLibraryAndItsOldHeaders) {
  Write("in.csv", "wavelength,a\n400,1\n");
  // Both header spellings are set up. The command writes out.hdr, and out.sli.hdr has to go
  // because it would also be taken as the header of out.sli, with its outdated 2 samples.
  Write("out.sli", "old data");
  Write("out.hdr", "ENVI\nsamples = 2\n");
  Write("out.sli.hdr", "ENVI\nsamples = 2\n");
  const ToolRun run = Run({"make-library", "out.sli", "--csv", "in.csv", "--force"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("removed out.sli.hdr, an old header of out.sli\n"));
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"in.csv", "out.hdr", "out.sli"}));
  EXPECT_EQ(ReadLibrary(Path("out.sli")).spectra, (std::vector<std::vector<double>>{{1}}));
}

TEST_F(MakeLibrary, CommandLineMistakesExitWithStatusTwo) {
  // Neither in.csv nor lib.sli is created here. A file that cannot be read gives status 1, so
  // status 2 shows that the arguments are judged before any source is opened. The second case
  // fails because --index comes before the --from it should apply to.
  const std::vector<std::vector<std::string>> cases = {
      {"make-library", "out.sli"},
      {"make-library", "out.sli", "--index", "1", "--from", "lib.sli"},
      {"make-library", "out.sli", "--csv", "in.csv", "--data-type", "6"},
      {"make-library", "out.sli", "--csv", "in.csv", "--byte-order", "2"},
      {"make-library", "out.sli", "--csv", "in.csv", "--rename", "nothing"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    const ToolRun run = Run(args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_FALSE(fs::exists(Path("out.sli")));
  }
}

// Runs the command in a child whose files may not grow past `limit` bytes,
// as on a disk that fills up; returns its exit status and stderr.
ToolRun RunWithFileSizeLimit(const fs::path& dir, const std::vector<std::string>& args,
                             rlim_t limit) {
  // The child's stderr goes to a file that is read after it ends and then removed, so that Entries
  // does not list it.
  const std::string err_path = (dir / ".err").string();
  // The limit is set in a child because it would otherwise bind the test process too; it stays in
  // force across execv.
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // A write past the limit normally raises SIGXFSZ, which ends the process. Being ignored, a
    // setting that survives execv, it makes the write fail with EFBIG, "File too large", so the
    // command's own error handling runs.
    const rlimit size_limit{limit, limit};
    // _exit skips the exit handlers and buffered output copied from the parent by fork. Status 99
    // means the setup failed and 98 that the command could not be started.
    if (::chdir(dir.c_str()) != 0 || ::setrlimit(RLIMIT_FSIZE, &size_limit) != 0) ::_exit(99);
    if (!std::freopen(err_path.c_str(), "w", stderr) || !std::freopen("/dev/null", "w", stdout)) {
      ::_exit(99);
    }
    std::vector<std::string> text = {VARNHOLT_TOOL};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in `text`, so that vector must stay unchanged until execv,
    // which also needs the null pointer at the end.
    for (std::string& arg : text) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(VARNHOLT_TOOL, argv.data());
    ::_exit(98);
  }
  ToolRun run;
  int status = 0;
  // A failed fork, or a child ended by a signal, leaves run.status at its initial value, so only a
  // normal exit is reported as one.
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  run.err = ReadFileBytes(err_path);
  fs::remove(err_path);
  return run;
}

TEST_F(MakeLibrary, FullDiskLeavesNoFileBehind) {
  // 2000 spectra of 8 float64 samples: 128 000 bytes of data.
  std::string csv = "name,wavelength,value\n";
  for (int s = 0; s < 2000; ++s) {
    for (int i = 0; i < 8; ++i) {
      csv += "s" + std::to_string(s) + "," + std::to_string(400 + i) + ",0.5\n";
    }
  }
  Write("in.csv", csv);
  // The data alone exceeds the limit of 65 536 bytes, so writing out.sli itself fails. The input
  // table is larger still, but the limit restrains only writing and it was written beforehand by
  // the test process.
  const ToolRun run = RunWithFileSizeLimit(
      dir_, {"make-library", "out.sli", "--csv", "in.csv", "--data-type", "5"}, 64 * 1024);
  ASSERT_NE(run.status, 99) << "could not limit the file size in a child process";
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, MatchesRegex("varnholt: cannot write .*out.sli: .*File too large; "
                                    "nothing was changed\n"));
  // Only the input remains: no partial library, no header and no temporary file.
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"in.csv"});
}

TEST_F(MakeLibrary, HeaderTooLargeForTheDiskKeepsTheOldLibraryAndSaysSo) {
  // 2000 spectra of one byte each: 2000 bytes of data, a header of 40 KB.
  std::string csv = "name,wavelength,value\n";
  for (int s = 0; s < 2000; ++s) {
    // The remainder keeps the values within 0 to 199, which one unsigned byte holds. The long
    // names are what make the header outgrow the 16 KB limit while the 2000 bytes of data fit.
    csv += "a rather long spectrum name " + std::to_string(s) + ",400," + std::to_string(s % 200) +
           "\n";
  }
  Write("in.csv", csv);
  Write("out.sli", "old data");
  Write("out.hdr", "ENVI\nsamples = 8\nlines = 1\n");
  const ToolRun run = RunWithFileSizeLimit(
      dir_, {"make-library", "out.sli", "--csv", "in.csv", "--data-type", "1", "--force"},
      16 * 1024);
  ASSERT_NE(run.status, 99) << "could not limit the file size in a child process";
  EXPECT_EQ(run.status, 1);
  // The failure comes at the header, after the data could be written in full. "Nothing was
  // changed" therefore requires that the old out.sli is not given up until the new header is also
  // complete.
  EXPECT_THAT(run.err, MatchesRegex("varnholt: cannot write out.hdr: .*File too large; "
                                    "nothing was changed\n"));
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"in.csv", "out.hdr", "out.sli"}));
  // The listing above compares names only, so the old contents are checked here as well.
  EXPECT_EQ(ReadFileBytes(Path("out.sli")), "old data");
}

}  // namespace
}  // namespace varnholt::test
