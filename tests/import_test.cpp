// The readers of foreign spectrum files (USGS splib07, ECOSTRESS, SVC, PSR)
// on the corpus's real samples, whose numbers the tests parse again in their
// own way, and on small files that break each format's rules.

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "import/import_set.h"
#include "import/spectrum_reader.h"
#include "import/text_scan.h"
#include "spectral/library_writer.h"
#include "spectral/metadata_table.h"
#include "status_printing.h"
#include "test_support.h"

namespace varnholt::test {
namespace {

// The numbers of each line after the first `skip` lines, parsed by the
// standard stream: `column` of each line that holds at least `min_fields`.
std::vector<double> Column(const std::string& path, std::size_t skip, std::size_t column,
                           std::size_t min_fields) {
  // A file that can't be opened yields no lines and so an empty vector. The comparison then fails
  // on the sizes, provided the reader did return samples.
  std::ifstream in(path);
  std::string line;
  std::vector<double> values;
  for (std::size_t i = 0; std::getline(in, line); ++i) {
    if (i < skip) continue;
    // Extraction stops at the first word that is not a number, so heading lines and blank lines
    // give short rows. A trailing '\r' counts as white space and does no harm.
    std::istringstream fields(line);
    std::vector<double> row;
    double value = 0;
    while (fields >> value) row.push_back(value);
    // The caller must keep `column` below `min_fields`, since this test is what keeps row[column]
    // inside the row. Reading column 3 therefore goes with at least 4 fields.
    if (row.size() >= min_fields) values.push_back(row[column]);
  }
  return values;
}

// Gives the 1-based number of the first line that starts with `text`, or 0 if none does. That
// number is also the count of lines up to and including the match, so passing it to Column as
// `skip` starts the parse on the line after the heading.
std::size_t LineOf(const std::string& path, const std::string& text) {
  std::ifstream in(path);
  std::string line;
  for (std::size_t i = 1; std::getline(in, line); ++i) {
    // Searching backwards from position 0 can match at the start of the line and nowhere else, so
    // the text further along a line is not found.
    if (line.rfind(text, 0) == 0) return i;
  }
  return 0;
}

// The result is a plain string because the tests append file names to it and hand it to readers
// that take a string path.
std::string Corpus(const std::string& relative) {
  return (CorpusDir() / relative).string();
}

// Ends in a slash because the relative names below are appended to it directly.
const char kUsgsDir[] = "pycoal/usgs_splib07/ASCIIdata/";
const char kBrick[] = "ASCIIdata_splib07a/splib07a_Brick_GDS355_Paving_Dk_Gry_ASDFRa_AREF.txt";
const char kAsdWavelengths[] =
    "ASCIIdata_splib07b_cvASD/s07_ASD_Wavelengths_ASD_0.35-2.5_microns_2151_ch.txt";
const char kAsdngBandpass[] =
    "ASCIIdata_splib07a/splib07a_Bandpass_(FWHM)_ASDNG_High-Res_NextGen.txt";

// `scale` turns the file's number into the one the reader should give: with 0.01, a 45 in a
// percent column is expected as 0.45. ASSERT_DOUBLE_EQ allows a few units in the last place, so
// dividing by 100 instead of multiplying by 0.01 would still pass. A failed ASSERT leaves this
// helper but not the test that called it.
void ExpectValues(const std::vector<double>& got, const std::vector<double>& want, double scale) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_DOUBLE_EQ(got[i], want[i] * scale) << "sample " << i;
  }
}

TEST(ImportCorpus, UsgsSpectraTakeTheAsdWavelengthsFromTheFolderBesideAndNoOtherBandpass) {
  VARNHOLT_REQUIRE_CORPUS();
  const std::string usgs = Corpus(kUsgsDir);
  for (const char* name :
       {kBrick, "ASCIIdata_splib07a/splib07a_Brilliant(Hansa)yellowGDS785_ASDFRa_AREF.txt"}) {
    SCOPED_TRACE(name);
    // Declared inside the loop so that an axis left over from the first file can't pass for the
    // second one's.
    SpectrumFile spectrum;
    ImportFailure failure;
    ASSERT_TRUE(ReadSpectrumFile(usgs + name, {}, spectrum, failure)) << failure.Text();
    // The first line is the title and the rest is one number per line, hence skip 1, column 0 and
    // at least one field. The wavelength file has the same shape.
    ExpectValues(spectrum.values, Column(usgs + name, 1, 0, 1), 1.0);
    ExpectValues(spectrum.wavelengths, Column(usgs + kAsdWavelengths, 1, 0, 1), 1.0);
    EXPECT_EQ(spectrum.units, WavelengthUnit::kMicrometers);
    // The ASDNG bandpass has the same 2151 channels, but serves ASDNG only.
    EXPECT_TRUE(spectrum.fwhm.empty());
    EXPECT_EQ(spectrum.format, SpectrumFormat::kUsgs);
  }
  SpectrumFile brick;
  ImportFailure failure;
  ASSERT_TRUE(ReadSpectrumFile(usgs + kBrick, {}, brick, failure));
  // The title's run of three spaces survives in the name; it is not collapsed to one.
  EXPECT_EQ(brick.name, "Brick GDS355 Paving Dk Gry   ASDFRa AREF");

  // Given, the bandpass is the caller's choice.
  SpectrumReadOptions given;
  // With both paths set, the bandpass that the search above left out is taken, although its name
  // says ASDNG and the spectrum is ASDFRa.
  given.wavelengths_path = usgs + kAsdWavelengths;
  given.fwhm_path = usgs + kAsdngBandpass;
  ASSERT_TRUE(ReadSpectrumFile(usgs + kBrick, given, brick, failure)) << failure.Text();
  ExpectValues(brick.fwhm, Column(usgs + kAsdngBandpass, 1, 0, 1), 1.0);
}

TEST(ImportCorpus, UsgsErrorBarsAreASpectrumOnlyWhenNamed) {
  VARNHOLT_REQUIRE_CORPUS();
  const std::string path =
      Corpus(std::string(kUsgsDir) +
             "ASCIIdata_splib07b/errorbars_for_splib07b_Acetylene_MTG_80K_ASDFRb_AREF.txt");
  SpectrumFile spectrum;
  ImportFailure failure;
  ASSERT_TRUE(ReadSpectrumFile(path, {}, spectrum, failure)) << failure.Text();
  // Here the name is the file name without its extension, unlike the brick's, which is worded with
  // spaces.
  EXPECT_EQ(spectrum.name, "errorbars_for_splib07b_Acetylene_MTG_80K_ASDFRb_AREF");
  EXPECT_EQ(spectrum.quantity, "error bars");
  ExpectValues(spectrum.values, Column(path, 1, 0, 1), 1.0);

  // The same error-bar file that was read when named directly must be passed over when it turns up
  // in a folder search.
  ImportRequest request;
  request.paths = {Corpus(kUsgsDir)};
  // The spectra and axis files sit in subfolders of this folder, so without recursion none of them
  // would be reached.
  request.recursive = true;
  ImportedSpectra imported;
  ASSERT_TRUE(ImportSpectra(request, imported, failure)) << failure.Text();
  EXPECT_EQ(imported.names.size(), 2u);  // the two splib07a spectra
  std::size_t error_bars = 0, axes = 0;
  for (const SkippedFile& skipped : imported.skipped) {
    // The comparison adds 1 or 0. The two counters are independent, and the reason given for the
    // error-bar file holds both phrases, so that file is counted in each.
    error_bars += skipped.why.find("error bars") != std::string::npos;
    axes += skipped.why.find("not a spectrum") != std::string::npos;
  }
  EXPECT_EQ(error_bars, 1u);
  EXPECT_EQ(axes, 3u);  // the wavelengths, the bandpass and the error bars
}

TEST(ImportCorpus, EcostressPairsInMicrometersAndPercentBecomeFractions) {
  VARNHOLT_REQUIRE_CORPUS();
  struct Case {
    const char* file;
    const char* name;
    std::size_t count;
  };
  // The counts are written out rather than taken from Column, so a mistake that the reader and
  // Column shared would still show.
  const Case cases[] = {
      {"jhu.becknic.vegetation.trees.conifers.solid.conifer.spectrum.txt", "Conifer", 550},
      {"jpl.nicolet.mineral.silicate.phyllosilicate.coarse.ps21a.spectrum.txt",
       "Prehnite Ca_2Al_2Si_3O_10(OH)_2", 2256},
      {"usgs.perknic.rock.igneous.felsic.solid.rhy149.spectrum.txt", "Rhyolite", 2530},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = Corpus(std::string("pycoal/ASTER/") + c.file);
    // The line starting with "Additional" closes the heading. Blank lines after it give rows of no
    // numbers, which Column drops because two fields are asked for.
    const std::size_t first = LineOf(path, "Additional");
    SpectrumFile spectrum;
    ImportFailure failure;
    ASSERT_TRUE(ReadSpectrumFile(path, {}, spectrum, failure)) << failure.Text();
    EXPECT_EQ(spectrum.format, SpectrumFormat::kEcostress);
    EXPECT_EQ(spectrum.name, c.name);
    EXPECT_EQ(spectrum.units, WavelengthUnit::kMicrometers);
    // The flag tells how the file states its values, not how they are returned: it is true
    // although the values checked below have become fractions.
    EXPECT_TRUE(spectrum.percent);
    EXPECT_EQ(spectrum.values.size(), c.count);
    ExpectValues(spectrum.wavelengths, Column(path, first, 0, 2), 1.0);
    ExpectValues(spectrum.values, Column(path, first, 1, 2), 0.01);

    SpectrumReadOptions keep;
    keep.keep_percent = true;
    // The same SpectrumFile is filled a second time. The size check in ExpectValues makes sure
    // that the new samples replace the old ones and are not appended to them.
    ASSERT_TRUE(ReadSpectrumFile(path, keep, spectrum, failure));
    ExpectValues(spectrum.values, Column(path, first, 1, 2), 1.0);
  }
  // Continuation lines join their key's value; blank lines inside end nothing.
  SpectrumFile conifer;
  ImportFailure failure;
  ASSERT_TRUE(
      ReadSpectrumFile(Corpus("pycoal/ASTER/" + std::string(cases[0].file)), {}, conifer, failure));
  const auto origin = std::find_if(conifer.metadata.begin(), conifer.metadata.end(),
                                   [](const auto& kv) { return kv.first == "Origin"; });
  // Must stay an ASSERT: going on with the end iterator would dereference it in the next check.
  ASSERT_NE(origin, conifer.metadata.end());
  EXPECT_EQ(origin->second,
            "Spectral data from measurements by Barry Rock (VNIR/SWIR) and Jack Salisbury "
            "(MWIR/TIR)---see file vegetata.doc for details.");
}

// Fixture for the tests that make their own input: Write puts text in a file and returns its path,
// and Path names an entry in the same temporary folder.
class Import : public TempDirTest {};

TEST_F(Import, EcostressWavenumbersBecomeMicrometers) {
  VARNHOLT_REQUIRE_CORPUS();
  const std::string original =
      Corpus("pycoal/ASTER/jhu.becknic.vegetation.trees.conifers.solid.conifer.spectrum.txt");
  // The same file with X written as wavenumbers.
  std::ifstream in(original);
  std::string line, text;
  // Turns true at the first line that opens with two numbers, which marks the end of the heading.
  bool data = false;
  while (std::getline(in, line)) {
    // getline removes the '\n' but leaves a '\r', so the replaced lines carry one of their own and
    // end in CRLF once the '\n' is added below.
    if (line.rfind("X Units:", 0) == 0) line = "X Units:  Wavenumber (cm-1)\r";
    std::istringstream fields(line);
    double x = 0, y = 0;
    if (data || (fields >> x >> y)) {
      // A fresh stream is needed because the condition above may already have consumed both
      // numbers from `fields`. A line in the data without a pair fails here and is copied
      // unchanged.
      std::istringstream again(line);
      if (again >> x >> y) {
        char written[64];
        // A centimetre is 10000 micrometers, so 2.5 micrometers becomes 4000 per cm, and the same
        // division leads back. Seventeen significant digits carry a double through text without
        // loss.
        std::snprintf(written, sizeof written, "%.17g\t%.17g\r", 1e4 / x, y);
        line = written;
        data = true;
      }
    }
    text += line + "\n";
  }
  SpectrumFile spectrum, reference;
  ImportFailure failure;
  ASSERT_TRUE(ReadSpectrumFile(Write("wavenumbers.txt", text), {}, spectrum, failure))
      << failure.Text();
  ASSERT_TRUE(ReadSpectrumFile(original, {}, reference, failure));
  ASSERT_EQ(spectrum.wavelengths.size(), reference.wavelengths.size());
  EXPECT_EQ(spectrum.units, WavelengthUnit::kMicrometers);
  for (std::size_t i = 0; i < spectrum.wavelengths.size(); ++i) {
    // Dividing twice can change the last bits, so the values are compared within a tolerance.
    // Comparing by index also requires the samples to stay in the order of the file.
    ASSERT_NEAR(spectrum.wavelengths[i], reference.wavelengths[i], 1e-12) << i;
  }
}

// The rows have four columns: wavelength, two measured columns and the reflectance in percent. By
// default the fourth is read and scaled to fractions; a column chosen by name is taken instead,
// here without scaling.
TEST(ImportCorpus, SvcFilesReadAsTheyAreIncludingTheBadMeasurement) {
  VARNHOLT_REQUIRE_CORPUS();
  for (const char* file :
       {"ACPL_D2_P1_B_1_000_BAD.sig", "ACPL_D2_P1_B_1_001.sig", "ACPL_D2_P1_T_1_WR_000.sig",
        "BNL13001_000.sig", "BNL13001_000_moc.sig"}) {
    SCOPED_TRACE(file);
    const std::string path = Corpus(std::string("spectrolab/svc/") + file);
    // The numbers begin right after the "data=" line, so its line number serves as the count of
    // lines to skip.
    const std::size_t first = LineOf(path, "data=");
    SpectrumFile spectrum;
    ImportFailure failure;
    ASSERT_TRUE(ReadSpectrumFile(path, {}, spectrum, failure)) << failure.Text();
    EXPECT_EQ(spectrum.format, SpectrumFormat::kSvc);
    // The expected name is derived from the path, so files that differ in a suffix such as "_moc"
    // keep different names.
    EXPECT_EQ(spectrum.name, NameFromPath(path));
    EXPECT_EQ(spectrum.units, WavelengthUnit::kNanometers);
    ExpectValues(spectrum.wavelengths, Column(path, first, 0, 4), 1.0);
    ExpectValues(spectrum.values, Column(path, first, 3, 4), 0.01);
    SpectrumReadOptions target;
    // "Target" is the third column. It is not a percentage, so the expected scale below is 1.0
    // although the default read used 0.01.
    target.column = "Target";
    ASSERT_TRUE(ReadSpectrumFile(path, target, spectrum, failure)) << failure.Text();
    ExpectValues(spectrum.values, Column(path, first, 2, 4), 1.0);
  }
}

TEST(ImportCorpus, PsrReflectanceByHeadingAndTheEnergyFileOnlyByColumn) {
  VARNHOLT_REQUIRE_CORPUS();
  const std::string working = Corpus("spectrolab/psr/1566060_09506_working.sed");
  // The line starting with "Wvl" holds the column headings, and the rows follow it directly.
  const std::size_t first = LineOf(working, "Wvl");
  SpectrumFile spectrum;
  ImportFailure failure;
  ASSERT_TRUE(ReadSpectrumFile(working, {}, spectrum, failure)) << failure.Text();
  // The quantity is the heading of the chosen column as the file spells it. Its percent sign goes
  // with the scale of 0.01 expected below.
  EXPECT_EQ(spectrum.quantity, "Reflect. %");
  EXPECT_EQ(spectrum.values.size(), 2151u);
  ExpectValues(spectrum.wavelengths, Column(working, first, 0, 4), 1.0);
  ExpectValues(spectrum.values, Column(working, first, 3, 4), 0.01);

  const std::string energy = Corpus("spectrolab/psr/1566060_15025_not_working.sed");
  // This file has three columns and none is a reflectance. The reader refuses to pick one, and its
  // message lists the headings that can be chosen, without the wavelength column.
  EXPECT_FALSE(ReadSpectrumFile(energy, {}, spectrum, failure));
  EXPECT_EQ(failure.status.reason, Reason::kMalformedSpectrum);
  EXPECT_NE(failure.Text().find("no reflectance column; the columns are 'Norm. DN (Ref.)', "
                                "'Norm. DN (Target)' (choose one with --column)"),
            std::string::npos)
      << failure.Text();
  SpectrumReadOptions column;
  column.column = "Norm. DN (Target)";
  ASSERT_TRUE(ReadSpectrumFile(energy, column, spectrum, failure)) << failure.Text();
  // The heading names no percentage, so the flag is false and the numbers come through as they
  // stand.
  EXPECT_FALSE(spectrum.percent);
  ExpectValues(spectrum.values, Column(energy, LineOf(energy, "Wvl"), 2, 3), 1.0);
}

TEST(ImportCorpus, RecognisedByContentNotByName) {
  VARNHOLT_REQUIRE_CORPUS();
  const std::pair<const char*, SpectrumFormat> cases[] = {
      {"pycoal/usgs_splib07/ASCIIdata/ASCIIdata_splib07a/"
       "splib07a_Brick_GDS355_Paving_Dk_Gry_ASDFRa_AREF.txt",
       SpectrumFormat::kUsgs},
      {"pycoal/ASTER/usgs.perknic.rock.igneous.felsic.solid.rhy149.spectrum.txt",
       SpectrumFormat::kEcostress},
      {"spectrolab/svc/BNL13001_000_moc.sig", SpectrumFormat::kSvc},
      {"spectrolab/psr/1566060_09506_working.sed", SpectrumFormat::kPsr},
      {"qps/envi/speclib.hdr", SpectrumFormat::kAuto},
  };
  for (const auto& [file, format] : cases) {
    SCOPED_TRACE(file);
    const std::optional<SpectrumFormat> got = RecogniseFormat(ReadFileBytes(Corpus(file)));
    // RecogniseFormat gets the bytes and no path, so a file name can't influence it. An empty
    // result is mapped to kAuto, which is what the table expects for the ENVI header.
    EXPECT_EQ(got.value_or(SpectrumFormat::kAuto), format);
  }
}

// Small files that break a format's rules: one line naming the file, the
// line and what is wrong.
TEST_F(Import, BadInputIsRefusedInOneLine) {
  struct Case {
    const char* what;
    const char* name;
    const char* text;
    Reason reason;
    const char* says;
  };
  const Case cases[] = {
      {"truncated ECOSTRESS", "t.txt",
       "Name: x\nX Units: Wavelength (micrometers)\nY Units: "
       "Reflectance (percent)\nNumber of X Values: 3\n\n0.4\t10\n0.5\t11\n0.6",
       Reason::kMalformedSpectrum, "t.txt:8: expected an 'x y' pair, saw '0.6'"},
      {"count disagrees", "c.txt",
       "Name: x\nX Units: Wavelength (micrometers)\nNumber of X "
       "Values: 3\n\n0.4 10\n0.5 11\n",
       Reason::kMalformedSpectrum, "'Number of X Values: 3' but the file holds 2 pairs"},
      {"not a number", "n.txt", "splib07a Record=1: x ASDFRa AREF\n0.5\n0,6\n",
       Reason::kMalformedSpectrum, "n.txt:3: not a number: '0,6'"},
      {"SVC cut before its data", "s.sig", "/*** Spectra Vista SIG Data ***/\nname= s.sig\n",
       Reason::kMalformedSpectrum, "no 'data=' line (truncated?)"},
      {"SVC row cut short", "r.sig",
       "/*** Spectra Vista SIG Data ***/\nname= r\ndata=\n400 1 2 3\n401 1 2\n",
       Reason::kMalformedSpectrum, "r.sig:5: expected 4 columns"},
      {"PSR count disagrees", "p.sed", "Channels: 3\nData:\nWvl\tReflect. %\n400\t1\n401\t2\n",
       Reason::kMalformedSpectrum, "'Channels: 3' but the file holds 2 rows"},
      {"unknown format", "u.txt", "wavelength,value\n400,1\n", Reason::kUnknownFormat,
       "u.txt: not a spectrum file of a known format"},
      {"USGS without a wavelength file", "w.txt", "splib07a Record=1: x NIC4bb RREF\n0.5\n0.6\n",
       Reason::kNoAxis, "no wavelength file for NIC4 spectra of 2 channels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write(c.name, c.text);
    SpectrumFile spectrum;
    ImportFailure failure;
    EXPECT_FALSE(ReadSpectrumFile(path, {}, spectrum, failure));
    EXPECT_EQ(failure.status.reason, c.reason);
    // The message is searched for a part of it, because the name in it may be preceded by the path
    // of the temporary folder.
    EXPECT_NE(failure.Text().find(c.says), std::string::npos) << failure.Text();
    // The text must have no line break at all, not even at its end.
    EXPECT_EQ(failure.Text().find('\n'), std::string::npos);
  }
}

TEST_F(Import, FolderOfNothingImportableAndMixedAxesAreRefused) {
  // The folder is not empty as such: it holds one file of no known format, which is the "1
  // skipped" in the message.
  fs::create_directory(Path("empty"));
  Write("empty/notes.txt", "nothing here\n");
  ImportRequest request;
  request.paths = {Path("empty")};
  ImportedSpectra imported;
  ImportFailure failure;
  EXPECT_FALSE(ImportSpectra(request, imported, failure));
  EXPECT_EQ(failure.status.reason, Reason::kUnknownFormat);
  EXPECT_NE(failure.Text().find("nothing to import (1 skipped; "), std::string::npos)
      << failure.Text();

  // Both files have two samples and agree at 400, so neither the count nor the first wavelength
  // gives the difference away. The first file sets the axis, and the second is refused at sample
  // 2, counted from 1, where 420 meets 410.
  const std::string a = Write("a.sig", "name= a\ndata=\n400 1 2 50\n410 1 2 60\n");
  const std::string b = Write("b.sig", "name= b\ndata=\n400 1 2 50\n420 1 2 60\n");
  request.paths = {a, b};
  EXPECT_FALSE(ImportSpectra(request, imported, failure));
  EXPECT_EQ(failure.status.reason, Reason::kNoAxis);
  EXPECT_NE(failure.Text().find("b.sig has wavelength 420 Nanometers at sample 2 where " + a +
                                " has 410 Nanometers; resample them onto one with"),
            std::string::npos)
      << failure.Text();

  // Resampled onto one axis, they make one library.
  const std::string bands = Write("bands.csv", "wavelength,fwhm\n405,10\n");
  // The band at 405 lies inside both ranges, 400 to 410 and 400 to 420, so both spectra can supply
  // it. One band makes one sample per spectrum. The two paths are still in the request from the
  // refused call.
  request.resample = TargetRequest{TargetKind::kBands, bands, "", std::nullopt};
  ASSERT_TRUE(ImportSpectra(request, imported, failure)) << failure.Text();
  EXPECT_EQ(imported.samples, 1u);
  EXPECT_EQ(imported.wavelengths, std::vector<double>{405});
}

TEST_F(Import, OverlappingDetectorsKeptOrResolved) {
  // Two detectors: 400-430, then 420-450 again.
  const std::string path = Write("o.sig",
                                 "name= o\ndata=\n400 1 1 10\n410 1 1 20\n420 1 1 30\n430 1 1 40\n"
                                 "420 1 1 50\n430 1 1 60\n440 1 1 70\n450 1 1 80\n");
  struct Case {
    Overlap overlap;
    std::vector<double> wavelengths, percent;
  };
  // The detectors share 420 and 430, with 30 and 40 from the first and 50 and 60 from the second.
  // kFirst keeps 30 and 40, kLast keeps 50 and 60, and kMean gives (30+50)/2 = 40 and (40+60)/2 =
  // 50. kKeep leaves all eight samples, so its wavelengths step back from 430 to 420.
  const Case cases[] = {
      {Overlap::kKeep, {400, 410, 420, 430, 420, 430, 440, 450}, {10, 20, 30, 40, 50, 60, 70, 80}},
      {Overlap::kFirst, {400, 410, 420, 430, 440, 450}, {10, 20, 30, 40, 70, 80}},
      {Overlap::kLast, {400, 410, 420, 430, 440, 450}, {10, 20, 50, 60, 70, 80}},
      {Overlap::kMean, {400, 410, 420, 430, 440, 450}, {10, 20, 40, 50, 70, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.overlap));
    SpectrumReadOptions options;
    options.overlap = c.overlap;
    // Keeping the percentages leaves whole numbers, which can be compared exactly below.
    options.keep_percent = true;
    SpectrumFile spectrum;
    ImportFailure failure;
    ASSERT_TRUE(ReadSpectrumFile(path, options, spectrum, failure)) << failure.Text();
    EXPECT_EQ(spectrum.wavelengths, c.wavelengths);
    EXPECT_EQ(spectrum.values, c.percent);
  }
}

TEST_F(Import, NamesAListCannotHoldAreReplacedAndKeptInTheTable) {
  // What matters is that this file lies in the same folder: the spectrum is imported without a
  // wavelength path and must find its axis there. It has three values, as the spectrum has.
  const std::string usgs_axis = Write("splib07a_Wavelengths_ASD_test.txt",
                                      "splib07a Record=2: Wavelengths ASD test\n"
                                      "0.4\n0.5\n0.6\n");
  // The title has a comma and braces, which delimit lists in an ENVI header. The second value is
  // the number that USGS files use for a deleted point.
  const std::string spectrum = Write(
      "splib07a_x.txt", "splib07a Record=3: Quartz {a,b} ASDFRa AREF\n0.1\n-1.2300000e+034\n0.3\n");
  ImportRequest request;
  // The whole folder is given, so the import also meets the wavelength file and must not count it
  // as a spectrum.
  request.paths = {dir_.string()};
  ImportedSpectra imported;
  ImportFailure failure;
  ASSERT_TRUE(ImportSpectra(request, imported, failure)) << failure.Text();
  // The opening brace, the comma and the closing brace each become an underscore, so "{a,b}" turns
  // into "_a_b_".
  ASSERT_EQ(imported.names, std::vector<std::string>{"Quartz _a_b_ ASDFRa AREF"});
  EXPECT_EQ(*imported.metadata.Find(0, kOriginalNameColumn), "Quartz {a,b} ASDFRa AREF");
  EXPECT_EQ(*imported.metadata.Find(0, kSourceFileColumn), spectrum);
  // The axis is recorded by its bare file name, whereas the source file above is recorded with its
  // full path.
  EXPECT_EQ(*imported.metadata.Find(0, "wavelengths file"), "splib07a_Wavelengths_ASD_test.txt");
  EXPECT_EQ(imported.wavelengths, (std::vector<double>{0.4, 0.5, 0.6}));
  // In memory the deleted point is NaN, so later arithmetic can't take it for a huge reflectance.
  EXPECT_TRUE(std::isnan(imported.values[1]));
  (void)usgs_axis;

  // The deleted point is the library's declared missing value, and the
  // table is the library's third file.
  const LibraryContents contents = ContentsOf(imported);
  // ContentsOf turns the NaN back into the marker number and declares that number as the ignore
  // value. The two must agree, or a reader of the library would take the point for data.
  EXPECT_EQ(contents.values[1], -1.23e34);
  EXPECT_EQ(contents.data_ignore_value, -1.23e34);
  ASSERT_TRUE(WriteLibrary(Path("lib.sli"), contents).ok());
  // The header writes the exponent with three digits, so the check is on the text and not just on
  // the value.
  EXPECT_NE(ReadFileBytes(Path("lib.hdr")).find("data ignore value = -1.23e+034"),
            std::string::npos);
  std::vector<std::string> names;
  MetadataTable table;
  std::string problem;
  // The table is asked for by the library's own path; the reader works out the name of the table
  // file from it.
  ASSERT_TRUE(ReadMetadataTable(Path("lib.sli"), names, table, problem).ok()) << problem;
  EXPECT_EQ(names, imported.names);
  EXPECT_EQ(table.keys, imported.metadata.keys);
  EXPECT_EQ(table.rows, imported.metadata.rows);
}

TEST(MetadataTable, RoundTripsFieldsThatNeedQuotes) {
  MetadataTable table;
  // These cover a separator, a quote, a line break and outer spaces. The row of empty fields
  // checks that four empty fields come back as four and not as a blank line.
  table.keys = {"comma, key", "quote \"q\"", "lines", "edges"};
  table.rows = {{"a,b", "say \"hi\"", "one\ntwo", " padded "}, {"", "", "", ""}};
  const std::vector<std::string> names = {"first", "second, too"};
  const std::string text = ComposeMetadataTable(names, table);
  // Fields with a comma or a quote are put in quotes and their inner quotes doubled, while plain
  // ones stay bare. Cutting at the first line break gives the whole heading because no key
  // contains one.
  EXPECT_EQ(text.substr(0, text.find('\n')), "name,\"comma, key\",\"quote \"\"q\"\"\",lines,edges");
  std::vector<std::string> read_names;
  MetadataTable read;
  std::string problem;
  ASSERT_TRUE(ParseMetadataTable(text, read_names, read, problem)) << problem;
  EXPECT_EQ(read_names, names);
  EXPECT_EQ(read.keys, table.keys);
  EXPECT_EQ(read.rows, table.rows);

  // Three refusals: a row shorter than the heading, a heading whose first column is not "name",
  // and a quote that is still open at the end of the text.
  EXPECT_FALSE(ParseMetadataTable("name,a\nx\n", read_names, read, problem));
  EXPECT_EQ(problem, "line 2: 1 fields where the heading has 2");
  EXPECT_FALSE(ParseMetadataTable("spectrum,a\n", read_names, read, problem));
  EXPECT_FALSE(ParseMetadataTable("name,a\nx,\"open\n", read_names, read, problem));
  // An extension is replaced by ".metadata.csv"; a path without one has it appended.
  EXPECT_EQ(MetadataTablePath("dir/lib.sli"), "dir/lib.metadata.csv");
  EXPECT_EQ(MetadataTablePath("lib"), "lib.metadata.csv");
}

TEST_F(Import, ALibraryWithoutATableTakesTheOldOneAway) {
  LibraryContents contents;
  // One name and two samples per spectrum, hence two values, and one row in the table.
  contents.samples = 2;
  contents.names = {"a"};
  contents.values = {1, 2};
  contents.metadata = MetadataTable{{"k"}, {{"v"}}};
  ASSERT_TRUE(WriteLibrary(Path("lib.sli"), contents).ok());
  EXPECT_EQ(ReadFileBytes(Path("lib.metadata.csv")), "name,k\na,v\n");
  contents.metadata.reset();
  // Without force an existing library is not replaced, and the refusal comes back as a problem
  // code.
  EXPECT_EQ(WriteLibrary(Path("lib.sli"), contents).problem, LibraryProblem::kExists);
  LibraryWriteOptions force;
  force.force = true;
  const LibraryWriteResult result = WriteLibrary(Path("lib.sli"), contents, force);
  ASSERT_TRUE(result.ok());
  // The old table described the spectra that were just replaced. Left in place, it would be read
  // as the new library's, since it is found by name alone; the result reports that it was removed.
  EXPECT_TRUE(result.removed_metadata);
  EXPECT_FALSE(fs::exists(Path("lib.metadata.csv")));
  // One key but no row for the one spectrum. Force permits replacing files, not a table whose rows
  // don't match the spectra.
  contents.metadata = MetadataTable{{"k"}, {}};
  EXPECT_EQ(WriteLibrary(Path("lib.sli"), contents, force).problem, LibraryProblem::kMetadataRows);
}

}  // namespace
}  // namespace varnholt::test

namespace varnholt::test {
namespace {

TEST(ImportNumbers, TheFastPathGivesWhatFromCharsGives) {
  // Chosen around the limits of exact arithmetic in a double. 9007199254740993 is 2^53 + 1 and
  // must round to 9007199254740992; 1e22 is the last power of ten that a double holds exactly and
  // 1e23 is not. The others include the smallest subnormal, the smallest normal and the largest
  // finite value.
  const char* cases[] = {"6.5847017e-002",
                         "-1.2300000e+034",
                         "3.948",
                         "0.302",
                         "14",
                         "-0",
                         "0.000",
                         "123456789012345",
                         "1234567890123456789",
                         "9007199254740993",
                         "1e22",
                         "1e23",
                         "1e-22",
                         "4.9e-324",
                         "0.1e-30",
                         "2.2250738585072014e-308",
                         "00012.5000",
                         ".5",
                         "5.",
                         "1.7976931348623157e308"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    double expected = 0;
    std::from_chars(text, text + std::strlen(text), expected);
    const std::optional<double> got = ParseNumber(text);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, expected);
    // Needed for "-0", because -0.0 and 0.0 compare equal and the line above would not notice a
    // lost sign.
    EXPECT_EQ(std::signbit(*got), std::signbit(expected));
  }
  // Here ParseNumber is stricter than from_chars, which accepts "nan" and "inf" and would read 1
  // from "1,5" or 12 from "12abc". The whole text must be a finite number; 1e400 is too large to
  // be one.
  for (const char* text :
       {"", "-", "+", "1,5", "nan", "inf", "1e", "1e+", "12abc", "--1", "0x10", "1e400", "+-1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseNumber(text).has_value());
  }
}

}  // namespace
}  // namespace varnholt::test
