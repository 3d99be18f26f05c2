// varnholt set: values changed through SaveENVIHeader, and every bad
// argument refused before the header is touched.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tool_test_support.h"

namespace varnholt::test {
namespace {

using ::testing::HasSubstr;

class ToolSetTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    CopySample("scene.img");
    CopySample("scene.hdr");
  }
  // The header's values as `varnholt header --json` reads them back.
  nlohmann::json Header(const std::string& file) const {
    const ToolRun run = Run({"header", file, "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    return nlohmann::json::parse(run.out);
  }
};

TEST_F(ToolSetTest, ChangesTheValuesGivenAndKeepsTheOtherEntries) {
  const ToolRun run = Run({"set", "scene.img", "band names=Red, Green,NIR", "interleave=BIL",
                           "wavelength={650, 550, 832.5}", "wavelength units = Nanometers",
                           "description=resampled, calibrated"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(
      run.out,
      "rewrote the header of scene.img: band names, interleave, wavelength, wavelength units, "
      "description\n");

  const nlohmann::json json = Header("scene.img");
  EXPECT_EQ(json["band_names"], nlohmann::json::array({"Red", "Green", "NIR"}));
  EXPECT_EQ(json["interleave"], "bil");
  EXPECT_EQ(json["wavelength"], nlohmann::json::array({650.0, 550.0, 832.5}));
  EXPECT_EQ(json["wavelength_units"], "Nanometers");
  EXPECT_EQ(json["description"], "resampled, calibrated");
  EXPECT_EQ(json["samples"], 4);  // untouched values stay

  const std::string text = ReadFileBytes(Path("scene.hdr"));
  EXPECT_THAT(
      text,
      HasSubstr("\nmap info = {UTM, 1.000, 1.000, 500000.000, 5800000.000, 30.000, 30.000, 33, "
                "North, WGS-84, units=Meters}\n"));
  EXPECT_THAT(text, HasSubstr("\ndata ignore value = -9999\n"));
  EXPECT_THAT(text, HasSubstr("\nband names = {\nRed, Green, NIR}\n"));
}

TEST_F(ToolSetTest, AnEmptyListValueRemovesTheList) {
  ASSERT_EQ(Run({"set", "scene.img", "band names="}).status, 0);
  EXPECT_TRUE(Header("scene.img")["band_names"].empty());
  EXPECT_THAT(ReadFileBytes(Path("scene.hdr")), ::testing::Not(HasSubstr("band names")));
}

TEST_F(ToolSetTest, BadArgumentsAreRefusedAndTheHeaderStaysAsItWas) {
  const std::string before = ReadFileBytes(Path("scene.hdr"));
  struct Case {
    std::vector<std::string> assignments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"samples=abc"},
       "'samples=abc': expected a whole number from 0 to 2147483647 for samples, saw 'abc'"},
      {{"samples=12abc"}, "saw '12abc'"},
      {{"lines=-3"}, "for lines, saw '-3'"},
      {{"bands=99999999999"}, "for bands, saw '99999999999'"},
      {{"data type=7"}, "expected an ENVI data type code (1-6, 9, 12-15) for data type, saw '7'"},
      {{"byte order=2"}, "expected 0 (little endian) or 1 (big endian) for byte order, saw '2'"},
      {{"interleave=rows"}, "expected bsq, bil or bip for interleave, saw 'rows'"},
      {{"wavelength=450,5x0,650"}, "for wavelength, saw '5x0'"},
      {{"wavelength=450,nan"}, "for wavelength, saw 'nan'"},
      {{"class lookup=0,0,256"},
       "expected whole numbers from 0 to 255 for class lookup, saw '256'"},
      {{"band names=Red,,NIR"}, "expected a name between every two commas for band names"},
      {{"description=ends} early"},
       "expected text without braces or control characters for description"},
      {{"file type=two\nlines"}, "for file type"},
      {{"colour=red"},
       "'colour=red': unknown key 'colour'; the keys that can be set are description, samples"},
      {{"reflectance scale factor=10000"}, "reflectance scale factor cannot be set"},
      {{"samples"}, "'samples' is not KEY=VALUE"},
      {{"samples=5", "Samples=6"}, "samples is given more than once"},
      {{"samples=5", "lines=x"}, "for lines, saw 'x'"},  // a good one before does not get written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"set", "scene.img"};
    args.insert(args.end(), c.assignments.begin(), c.assignments.end());
    const ToolRun run = Run(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFileBytes(Path("scene.hdr")), before);
  }
}

TEST_F(ToolSetTest, AHeaderWithAScaleFactorIsRewrittenOnlyWhenAskedBecauseTheRewriteDeclaresOne) {
  Write("scaled.img", "");
  const std::string header = "ENVI\nsamples = 2\nreflectance scale factor = 10000\n";
  Write("scaled.hdr", header);
  const ToolRun refused = Run({"set", "scaled.img", "samples=3"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err,
              HasSubstr("declares reflectance scale factor = 10000, and a rewrite declares 1; pass "
                        "--reset-scale-factor"));
  EXPECT_EQ(ReadFileBytes(Path("scaled.hdr")), header);

  ASSERT_EQ(Run({"set", "scaled.img", "samples=3", "--reset-scale-factor"}).status, 0);
  const nlohmann::json json = Header("scaled.img");
  EXPECT_EQ(json["samples"], 3);
  EXPECT_EQ(json["reflectance_scale_factor"], 1.0);
}

// The advice for a header named vegSpec.sli.hdr works: the header's own
// path finds the header itself.
TEST_F(ToolSetTest, AHeaderNamedAfterTheWholeFileIsChangedThroughItsOwnPath) {
  LibraryContents contents;
  contents.spectra = {{1, 2}, {3, 4}};
  contents.names = {"a", "b"};
  WriteLibrary("vegSpec", contents, /*whole_name_header=*/true);
  ASSERT_EQ(Run({"set", "vegSpec.sli.hdr", "spectra names=stressed,vital"}).status, 0);
  EXPECT_EQ(Header("vegSpec.sli.hdr")["spectra_names"],
            nlohmann::json::array({"stressed", "vital"}));
}

TEST_F(ToolSetTest, AMissingHeaderIsAFailedOperation) {
  Write("bare.img", "");
  const ToolRun run = Run({"set", "bare.img", "samples=1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("no ENVI header found beside bare.img"));
  EXPECT_FALSE(fs::exists(Path("bare.hdr")));
}

}  // namespace
}  // namespace varnholt::test
