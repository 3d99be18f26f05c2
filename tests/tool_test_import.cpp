// make-library --import, run as a process: every corpus sample of the four
// foreign formats becomes a library whose values are the files' own (read
// back through the core's library reader), the metadata table follows the
// spectra through --from and list --metadata, and bad input gets one line,
// exit status 1 and no file written.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "import/spectrum_reader.h"
#include "spectral/library_file.h"
#include "spectral/metadata_table.h"
#include "tool_test_support.h"

namespace varnholt::test {
namespace {

using ::testing::HasSubstr;

// Adds a directory listing to the tool fixture, so that a failed import can be shown to leave the
// test's directory as it was.
class ImportCommand : public ToolTest {
 protected:
  // Sorted because the directory iterator's order is unspecified and the vectors are compared
  // element by element. Only top-level names are listed: the folder `nothing` counts, its readme
  // does not.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The library's spectra as doubles, through the core's reader.
std::vector<double> Values(const std::string& path, SpectralLibraryFile& library) {
  // The caller's `library` is opened here and stays open, so the caller can go on to check its
  // count and wavelengths.
  EXPECT_TRUE(library.Open(path.c_str()).ok()) << path;
  // Both factors are widened before multiplying, so a large library cannot overflow 32 bits. The
  // values come back one whole spectrum after the other.
  std::vector<double> values(static_cast<std::size_t>(library.count()) *
                             static_cast<std::size_t>(library.layout().samples));
  EXPECT_TRUE(library.ReadAllValues(values.data()).ok());
  return values;
}

TEST_F(ImportCommand, EveryCorpusSampleImportsWithItsOwnValues) {
  VARNHOLT_REQUIRE_CORPUS();
  const std::string usgs = (CorpusDir() / "pycoal/usgs_splib07/ASCIIdata").string();
  // `args` is what the tool is told to import and `files` is what must come out of it; they differ
  // when a folder is walked.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> files;  // each read by the core alone, in library order
  };
  // The trailing slash lets the cases below append bare file names.
  const std::string svc = (CorpusDir() / "spectrolab/svc").string() + "/";
  const std::string psr = (CorpusDir() / "spectrolab/psr").string() + "/";
  const std::string aster = (CorpusDir() / "pycoal/ASTER").string() + "/";
  // The walk over the USGS folder must yield only the two splib07a spectra, although the error
  // bars file of the second case lies under the same folder: error bars are imported only when
  // named. Spectra on different axes cannot share a library, so the remaining files are grouped by
  // instrument or stand alone.
  const Case cases[] = {
      {"USGS, the folders walked",
       {"--import", usgs, "--recursive"},
       {usgs + "/ASCIIdata_splib07a/splib07a_Brick_GDS355_Paving_Dk_Gry_ASDFRa_AREF.txt",
        usgs + "/ASCIIdata_splib07a/splib07a_Brilliant(Hansa)yellowGDS785_ASDFRa_AREF.txt"}},
      {"USGS error bars, named",
       {"--import",
        usgs + "/ASCIIdata_splib07b/errorbars_for_splib07b_Acetylene_MTG_80K_ASDFRb_AREF.txt"},
       {usgs + "/ASCIIdata_splib07b/errorbars_for_splib07b_Acetylene_MTG_80K_ASDFRb_AREF.txt"}},
      {"SVC of one instrument",
       {"--import", svc + "ACPL_D2_P1_B_1_000_BAD.sig", svc + "ACPL_D2_P1_B_1_001.sig",
        svc + "ACPL_D2_P1_T_1_WR_000.sig"},
       {svc + "ACPL_D2_P1_B_1_000_BAD.sig", svc + "ACPL_D2_P1_B_1_001.sig",
        svc + "ACPL_D2_P1_T_1_WR_000.sig"}},
      {"SVC raw", {"--import", svc + "BNL13001_000.sig"}, {svc + "BNL13001_000.sig"}},
      {"SVC overlap-matched",
       {"--import", svc + "BNL13001_000_moc.sig"},
       {svc + "BNL13001_000_moc.sig"}},
      {"PSR reflectance",
       {"--import", psr + "1566060_09506_working.sed"},
       {psr + "1566060_09506_working.sed"}},
      {"ECOSTRESS, each on its own axis",
       {"--import", aster + "jhu.becknic.vegetation.trees.conifers.solid.conifer.spectrum.txt"},
       {aster + "jhu.becknic.vegetation.trees.conifers.solid.conifer.spectrum.txt"}},
      {"ECOSTRESS descending",
       {"--import",
        aster + "jpl.nicolet.mineral.silicate.phyllosilicate.coarse.ps21a.spectrum.txt"},
       {aster + "jpl.nicolet.mineral.silicate.phyllosilicate.coarse.ps21a.spectrum.txt"}},
      {"ECOSTRESS rhyolite",
       {"--import", aster + "usgs.perknic.rock.igneous.felsic.solid.rhy149.spectrum.txt"},
       {aster + "usgs.perknic.rock.igneous.felsic.solid.rhy149.spectrum.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases write the same lib.sli, so from the second on the tool needs --force to replace
    // it.
    std::vector<std::string> args = {"make-library", "lib.sli", "--force"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = Run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    SpectralLibraryFile library;
    const std::vector<double> values = Values(Path("lib.sli"), library);
    // Has to be fatal: the loop below walks through `values` by position and would run past the
    // end if the library held fewer spectra than expected.
    ASSERT_EQ(library.count(), static_cast<std::int32_t>(c.files.size()));
    // Runs on across the files and is not reset for each one, matching the order in which Values
    // returns the spectra.
    std::size_t at = 0;
    for (const std::string& file : c.files) {
      SpectrumFile spectrum;
      ImportFailure failure;
      ASSERT_TRUE(ReadSpectrumFile(file, {}, spectrum, failure)) << failure.Text();
      // Exact equality, with no tolerance: the axis must survive the import unchanged, and every
      // file of the case must share it.
      ASSERT_EQ(library.info().wavelength, spectrum.wavelengths);
      for (double value : spectrum.values) {
        // The reader gives NaN for a missing value and the library stores -1.23e34 in its place.
        // The substitution is needed here also because NaN compares unequal even to itself.
        ASSERT_EQ(values[at++], std::isnan(value) ? -1.23e34 : value) << file;
      }
    }
    std::vector<std::string> names;
    MetadataTable table;
    std::string problem;
    ASSERT_TRUE(ReadMetadataTable(Path("lib.sli"), names, table, problem).ok()) << problem;
    EXPECT_EQ(names.size(), c.files.size());
    // The path is recorded as it was given or walked to, folders included, so it equals the first
    // expected file in full.
    EXPECT_EQ(*table.Find(0, "source file"), c.files.front());
  }
}

TEST_F(ImportCommand, TheTableFollowsSubsetsRenamesAndMergesAndListShowsIt) {
  Write("a.sig", "name= a.sig\ninstrument= HI: 1\ndata=\n400 1 2 50\n410 1 2 60\n");
  Write("b.sig", "name= b.sig\ninstrument= HI: 2\ndata=\n400 1 2 30\n410 1 2 40\n");
  // Both files have the wavelengths 400 and 410, so they fit into one library without resampling.
  ASSERT_EQ(Run({"make-library", "two.sli", "--import", "a.sig", "b.sig"}).status, 0);
  // The library takes its names from the file names without extension. The name written inside
  // each file is kept in a column of its own, so it does not clash with the first one.
  EXPECT_EQ(ReadFileBytes(Path("two.metadata.csv")),
            "name,source file,format,name (in file),instrument\n"
            "a,a.sig,svc,a.sig,HI: 1\n"
            "b,b.sig,svc,b.sig,HI: 2\n");

  // Uses the same two wavelengths as two.sli, as the merge below needs a common axis.
  Write("c.csv", "wavelength,c\n400,0.1\n410,0.2\n");
  const ToolRun merged = Run({"make-library", "merged.sli", "--from", "two.sli", "--name", "b",
                              "--csv", "c.csv", "--rename", "b=bee"});
  ASSERT_EQ(merged.status, 0) << merged.err;
  // Only the row of the chosen spectrum b comes along, under its new name. The CSV spectrum has a
  // source file but no format, inner name or instrument, so its row ends in empty cells that keep
  // the five columns aligned.
  EXPECT_EQ(ReadFileBytes(Path("merged.metadata.csv")),
            "name,source file,format,name (in file),instrument\n"
            "bee,b.sig,svc,b.sig,HI: 2\n"
            "c,c.csv,,,\n");

  // set renames the spectra, and the table's names with them.
  const ToolRun set = Run({"set", "two.sli", "spectra names={first, second}"});
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_THAT(set.out, HasSubstr("renamed the spectra in two.metadata.csv"));
  // Only the first column changes; the source file and the name in the file still tell where each
  // spectrum came from.
  EXPECT_EQ(ReadFileBytes(Path("two.metadata.csv")),
            "name,source file,format,name (in file),instrument\n"
            "first,a.sig,svc,a.sig,HI: 1\n"
            "second,b.sig,svc,b.sig,HI: 2\n");

  const ToolRun list = Run({"list", "merged.sli", "--metadata"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_THAT(list.out,
              HasSubstr("    0  bee\n         source file: b.sig\n         format: svc\n"));
  EXPECT_THAT(list.out, HasSubstr("    1  c\n         source file: c.csv\n"));
}

TEST_F(ImportCommand, BadInputGetsOneLineAndNothingIsWritten) {
  Write("good.sig", "name= good\ndata=\n400 1 2 50\n410 1 2 60\n");
  // Differs from good.sig in the second wavelength, 420 against 410, which is why the mixed axes
  // message speaks of sample 2.
  Write("other.sig", "name= other\ndata=\n400 1 2 50\n420 1 2 60\n");
  Write("truncated.txt",
        "Name: x\nX Units: Wavelength (micrometers)\nNumber of X Values: 3\n\n"
        "0.4 1\n0.5");
  Write("count.sed", "Channels: 3\nData:\nWvl\tReflect. %\n400\t1\n401\t2\n");
  Write("word.txt", "splib07a Record=1: x ASDFRa AREF\n0.5\nabc\n");
  Write("table.csv", "wavelength,value\n400,1\n");
  // This format holds values only, so its wavelengths must come from another file. Two values make
  // the 2 channels named in the message.
  Write("nic.txt", "splib07a Record=1: x NIC4bb RREF\n0.5\n0.6\n");
  fs::create_directory(Path("nothing"));
  Write("nothing/readme.txt", "no spectra\n");
  // Here `says` is the whole of stderr, compared exactly, so any change of wording in the tool
  // must be made here too.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {"truncated",
       {"--import", "truncated.txt"},
       "varnholt: truncated.txt:6: expected an 'x y' pair, saw '0.5'; nothing was written\n"},
      {"count",
       {"--import", "count.sed"},
       "varnholt: count.sed:5: 'Channels: 3' but the file holds 2 rows; nothing was written\n"},
      {"not a number",
       {"--import", "word.txt"},
       "varnholt: word.txt:3: not a number: 'abc'; nothing was written\n"},
      {"mixed axes",
       {"--import", "good.sig", "other.sig"},
       "varnholt: other.sig has wavelength 420 Nanometers at sample 2 where good.sig has 410 "
       "Nanometers; resample them onto one with --resample-like, --resample-bands or "
       "--resample-srf; nothing was written\n"},
      {"unknown format",
       {"--import", "table.csv"},
       "varnholt: table.csv: not a spectrum file of a known format (USGS, ECOSTRESS, SVC, PSR); "
       "name one with --format; nothing was written\n"},
      {"nothing importable",
       {"--import", "nothing"},
       "varnholt: nothing: nothing to import (1 skipped; nothing/readme.txt: not a spectrum file "
       "of a known format); nothing was written\n"},
      {"no wavelength file",
       {"--import", "nic.txt"},
       "varnholt: nic.txt: no wavelength file for NIC4 spectra of 2 channels beside it (give one "
       "with --wavelengths FILE); nothing was written\n"},
  };
  // Taken once all inputs exist, and before the first run, so anything new in a later listing was
  // left by the tool.
  const std::vector<std::string> before = Files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No --force here: lib.sli must never come into being, so there is nothing to replace.
    std::vector<std::string> args = {"make-library", "lib.sli"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.says);
    EXPECT_EQ(Files(), before);
  }
  // An unknown value for an option is a mistake in the command line and exits with 2, unlike the
  // bad files above, which exit with 1. The input good.sig is sound, so the format alone is at
  // fault.
  const ToolRun format = Run({"make-library", "lib.sli", "--import", "good.sig", "--format", "x"});
  EXPECT_EQ(format.status, 2);
  EXPECT_THAT(format.err, HasSubstr("--format takes usgs, ecostress, svc, psr or auto, saw 'x'"));
  EXPECT_EQ(Files(), before);
}

}  // namespace
}  // namespace varnholt::test
