// varnholt check: the findings for headers written here, one kind of fault
// per case, the exit statuses, and the findings on every header of the corpus.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>

#include "tool_test_support.h"

namespace varnholt::test {
namespace {

using ::testing::HasSubstr;

// "LINE S code" for each finding of a `check --json` run, sorted.
std::vector<std::string> Summary(const std::string& json_text) {
  std::vector<std::string> found;
  for (const auto& finding : nlohmann::json::parse(json_text)) {
    const std::string line =
        finding["line"].is_null() ? "0" : std::to_string(finding["line"].get<int>());
    found.push_back(line + " " + (finding["severity"] == "error" ? "E " : "W ") +
                    finding["code"].get<std::string>());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A tidy two-sample, three-line int16 image: 12 bytes of data.
constexpr const char* kTidy =
    "ENVI\nsamples = 2\nlines = 3\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
    "data type = 2\ninterleave = bsq\nbyte order = 0\n";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST_F(ToolTest, CheckFindsEachFaultOfAHeaderOnItsLine) {
  struct Case {
    std::string name;
    std::string header;
    long data_bytes;  // -1: no data file
    std::vector<std::string> expected;
  };
  const std::string tidy = kTidy;
  const std::string library = Replace(tidy, "ENVI Standard", "ENVI Spectral Library");
  const std::vector<Case> cases = {
      {"tidy", tidy, 12, {}},
      {"upper-case interleave and default bands are fine",
       Replace(tidy, "bsq", "BSQ") + "default bands = {1, 1, 1}\n",
       12,
       {}},
      {"not ENVI", Replace(tidy, "ENVI\n", "ncols 2\n"), 12, {"1 E not-envi"}},
      {"NUL byte", Replace(tidy, "lines", std::string("li\0es", 6)), 12, {"3 E nul-byte"}},
      {"unclosed brace", tidy + "description = {never\nclosed\n", 12, {"10 E unclosed-brace"}},
      {"samples missing", Replace(tidy, "samples = 2\n", ""), 12, {"0 E missing-key"}},
      {"samples not a number",
       Replace(tidy, "samples = 2", "samples = 2x"),
       12,
       {"2 E not-a-number"}},
      {"negative lines", Replace(tidy, "lines = 3", "lines = -3"), 12, {"3 E negative"}},
      {"unknown data type",
       Replace(tidy, "data type = 2", "data type = 7"),
       12,
       {"7 E unknown-data-type"}},
      {"complex data type",
       Replace(tidy, "data type = 2", "data type = 6"),
       48,
       {"7 W complex-data-type"}},
      {"bad interleave", Replace(tidy, "bsq", "rows"), 12, {"8 E bad-interleave"}},
      {"no data file", tidy, -1, {"0 E no-data-file"}},
      {"data file of the wrong size", tidy, 10, {"0 E data-size"}},
      // Read as other ENVI readers read it, the bytes after the samples unread.
      {"data file longer than described", tidy, 14, {"0 W data-size"}},
      {"header offset counted", Replace(tidy, "offset = 0", "offset = 4"), 16, {}},
      {"upper-case samples", Replace(tidy, "samples", "SAMPLES"), 12, {"2 E unread-key"}},
      {"mixed-case byte order",
       Replace(tidy, "byte order = 0", "Byte Order = 1"),
       12,
       {"9 E unread-key"}},
      {"mixed-case header offset",
       Replace(tidy, "header offset", "Header Offset"),
       12,
       {"5 E unread-key"}},
      {"two blanks in a key", Replace(tidy, "data type", "data  type"), 12, {"7 E unread-key"}},
      {"byte order missing", Replace(tidy, "byte order = 0\n", ""), 12, {"0 W missing-key"}},
      {"header offset missing", Replace(tidy, "header offset = 0\n", ""), 12, {"0 W missing-key"}},
      {"wavelength count of an image",
       tidy + "wavelength = {400, 500}\n",
       12,
       {"10 W count-mismatch"}},
      {"wavelength count of a library",
       library + "wavelength = {400, 500}\nfwhm = {1}\n"
                 "bbl = {1, 1}\nband names = {a}\n",
       12,
       {"11 W count-mismatch"}},
      {"spectra names count", library + "spectra names = {a, b}\n", 12, {"10 W count-mismatch"}},
      {"duplicate spectra names",
       library + "spectra names = {a, b, a}\n",
       12,
       {"10 W duplicate-name"}},
      {"misspelt key", tidy + "descirption = x\n", 12, {"10 W misspelt-key"}},
      {"misspelt key taken for a managed one",
       tidy + "wavelength_unts = nm\n",
       12,
       {"10 W misspelt-key", "10 W substring-key"}},
      {"substring rule",
       tidy + "lines per frame = 4\n",
       12,
       {"0 E data-size", "10 W duplicate-key", "10 W substring-key"}},
      {"managed key twice", tidy + "samples = 2\n", 12, {"10 W duplicate-key"}},
      {"scale factor", tidy + "reflectance scale factor = 10000\n", 12, {"10 W scale-factor"}},
      {"Latin-1 text", tidy + "description = {caf\xE9}\n", 12, {"10 W not-utf8"}},
      {"mixed-case ignore value", tidy + "Data Ignore Value = -1\n", 12, {"10 W unread-key"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string dir = "case" + std::to_string(i);
    fs::create_directory(Path(dir));
    Write(dir + "/c.hdr", c.header);
    if (c.data_bytes >= 0) Write(dir + "/c.img", std::string(c.data_bytes, '\0'));
    const ToolRun run = Run({"check", "--json", dir + "/c.hdr"});
    const bool errors = std::any_of(c.expected.begin(), c.expected.end(), [](const std::string& f) {
      return f.find(" E ") != std::string::npos;
    });
    EXPECT_EQ(run.status, errors ? 1 : 0) << run.err;
    EXPECT_EQ(Summary(run.out), c.expected) << run.out;
  }
}

TEST_F(ToolTest, CheckPrintsTheCompilerFormAndASummaryAndExitsByWhatItFound) {
  Write("good.hdr", kTidy);
  Write("good.img", std::string(12, '\0'));
  Write("warned.hdr", std::string(kTidy) + "reflectance scale factor = 100\n");
  Write("warned.dat", std::string(12, '\0'));
  Write("sub/deeper/bad.hdr", kTidy);
  Write("sub/deeper/bad.img", std::string(10, '\0'));
  Write("scene.img.hdr", kTidy);
  Write("scene.img", std::string(12, '\0'));

  ToolRun run = Run({"check", "good.img"});  // a data file: its header is checked
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "checked 1 header: 0 errors, 0 warnings\n");

  run = Run({"check", "warned.hdr"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "warned.hdr:10: warning: reflectance scale factor is 100; a rewrite of the header by "
            "the library declares 1\nchecked 1 header: 0 errors, 1 warning\n");
  EXPECT_EQ(Run({"check", "--strict", "warned.hdr"}).status, 1);

  run = Run({"check", "scene.img.hdr"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, HasSubstr("scene.img.hdr: warning: the header is named after the whole "
                                 "data file name; the library's classes look for scene.hdr"));

  run = Run({"check", "."});  // a directory, searched recursively
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out, HasSubstr("./sub/deeper/bad.hdr: error: the data file bad.img holds 10 "
                                 "bytes; the header describes 0 + 2 x 3 x 1 x 2 = 12 bytes\n"));
  EXPECT_THAT(run.out, HasSubstr("checked 4 headers: 1 error, 2 warnings\n"));

  run = Run({"check", "missing.hdr", "other.dat"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "missing.hdr: error: no such file\nother.dat: error: no such file\n"
            "checked 0 headers: 2 errors, 0 warnings\n");

  run = Run({"check"});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("PATH is required"));

  // Nothing to check is a usage mistake; beside headers, an empty directory
  // is a warning.
  std::filesystem::create_directories(Path("empty/nested"));
  Write("empty/nested/notes.txt", "no header here\n");
  run = Run({"check", "empty"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "varnholt: check: no headers found under empty\n");
  EXPECT_EQ(run.out, "");
  run = Run({"check", "empty", "scene.img.hdr"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, HasSubstr("empty: warning: no headers found under this directory\n"));
}

// What check finds in each header of the corpus, read by eye against the
// files: the headers given without their data files (see SOURCES.md) lack
// one, four libraries are named NAME.sli.hdr, and the hand-written library
// spells its keys in mixed case.
TEST_F(ToolTest, CheckFindsWhatEachCorpusHeaderReallyHas) {
  VARNHOLT_REQUIRE_CORPUS();
  const std::map<std::string, std::vector<std::string>> expected = {
      {"enmapbox/berlin/enmap_berlin.hdr", {"0 E no-data-file", "98 W scale-factor"}},
      {"enmapbox/hubdsm/rfc.hdr", {"0 E no-data-file"}},
      {"envijl/test.bil.hdr", {"0 W whole-name-header"}},
      {"gdal/envi/aea_compressed.hdr", {"0 E no-data-file"}},
      {"gdal/envi/rotation.hdr", {"0 E no-data-file"}},
      {"gdal/envi/uint16_envi_bigendian.hdr", {"0 E no-data-file"}},
      {"gdal/gdrivers_data/envirpc.hdr", {"0 E no-data-file"}},
      // An ESRI BIL header, not an ENVI one.
      {"gdal/gdrivers_data/int16_rat.hdr", {"1 E not-envi"}},
      // No data type, byte order or header offset; 65535 as scale factor.
      {"hylite/test_data/hypercloud.hdr",
       {"0 E missing-key", "0 E no-data-file", "0 W missing-key", "0 W missing-key",
        "7 W scale-factor"}},
      {"hylite/test_data/image.hdr", {"0 E no-data-file"}},
      // Description, SAMPLES, File Type, Byte Order, Reflectance Scale Factor
      // and Wavelength Units are passed by; so, by the command, is Data Ignore
      // Value. With SAMPLES unread and the file type unknown, the six
      // wavelengths, fwhm and bbl are compared with the one band.
      {"openspeclib/lab_int16.hdr",
       {"0 E no-data-file", "10 E unread-key", "13 E unread-key", "14 W unread-key",
        "15 E unread-key", "16 E unread-key", "17 W count-mismatch", "20 W count-mismatch",
        "21 W count-mismatch", "4 E unread-key", "6 E unread-key"}},
      // The USGS library repeats 17 of its 1365 names.
      {"pycoal/s06av95a_envi.hdr", {"17 W duplicate-name"}},
      {"pyspectra/atsc15_targets_avg_all_envi.sli.hdr", {"0 W whole-name-header"}},
      // "coordinate system string" stands on lines 14 and 193.
      {"qps/envi/envi.hdr", {"193 W duplicate-key"}},
      {"rstoolbox/external/vegSpec.sli.hdr", {"0 W whole-name-header"}},
      {"rstoolbox/sli/a.sli.hdr", {"0 W whole-name-header"}},
      {"rstoolbox/sli/b.sli.hdr", {"0 W whole-name-header"}},
  };
  const std::string corpus = CorpusDir().string();
  const ToolRun run = Run({"check", "--json", corpus});
  EXPECT_EQ(run.status, 1) << run.err;
  std::map<std::string, std::vector<std::string>> found;
  for (const auto& header : CorpusHeaders()) {
    found[fs::relative(header, corpus).string()];  // every header, findings or none
  }
  for (const auto& finding : nlohmann::json::parse(run.out)) {
    const std::string file = fs::relative(finding["file"].get<std::string>(), corpus).string();
    const std::string line =
        finding["line"].is_null() ? "0" : std::to_string(finding["line"].get<int>());
    found[file].push_back(line + " " + (finding["severity"] == "error" ? "E " : "W ") +
                          finding["code"].get<std::string>());
  }
  for (auto& [file, findings] : found) {
    SCOPED_TRACE(file);
    std::sort(findings.begin(), findings.end());
    const auto wanted = expected.find(file);
    EXPECT_EQ(findings, wanted == expected.end() ? std::vector<std::string>() : wanted->second);
  }
  EXPECT_EQ(found.size(), CorpusHeaders().size());
}

}  // namespace
}  // namespace varnholt::test
