/*
 * Checks how the header belonging to a data file is found, and the path rules this rests on.
 * LocateHeader reports a status, the header taken and any whole-name candidate, while
 * LocateHeaderFile returns just a path, empty when there is no usable header. The disk tests build
 * small directories and compare exact spellings, so they need a file system that keeps names
 * differing only in case apart. One test repeats the search in GDAL's in-memory file system.
 */
#include "header/locator.h"

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <unistd.h>

#include "platform/path.h"
#include "status_printing.h"
#include "test_support.h"

namespace varnholt {
namespace {

using test::TempDirTest;
namespace fs = std::filesystem;

class Locator : public TempDirTest {};

TEST(Path, ExtensionsAreTheNamesEndingInAnyAsciiCase) {
  // The extension needs its dot and must belong to the last path component, so "hdr" and
  // "a.hdr/scene" fail. The last row's byte 0xC8 is not an ASCII letter and must not pass for an
  // H. Its literal is split because the D would otherwise be read as a further hex digit.
  const struct {
    const char* path;
    bool hdr;
  } cases[] = {
      {"scene.hdr", true},    {"dir/lib.HDR", true},    {"/vsimem/a.Hdr", true},
      {".hdr", true},         {"scene.hdr.bak", false}, {"scenehdr", false},
      {"a.hdr/scene", false}, {"hdr", false},           {"scene.\xC8" "DR", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(HasExtension(c.path, "hdr"), c.hdr);
  }
}

TEST_F(Locator, FindsTheListedSiblingWithTheHdrExtension) {
  // When no exact spelling exists, the first twin in byte order wins: SCENE.HDR precedes Scene.hdr
  // because 'C' is 0x43 and 'c' is 0x63, and scene.HDR comes last because 's' sorts after 'S'.
  const struct {
    std::vector<const char*> files;  // the first file is the data file
    const char* expected;            // listed header name, or "" for none
    const char* whole_name;          // the listed whole-name candidate, or ""
  } cases[] = {
      {{"scene.img", "scene.hdr"}, "scene.hdr", ""},
      {{"scene.img", "SCENE.HDR"}, "SCENE.HDR", ""},
      {{"scene.img", "Scene.Hdr"}, "Scene.Hdr", ""},
      {{"scene.img", "scene.img.hdr"}, "", "scene.img.hdr"},  // not taken by default
      {{"scene.img", "scene.hdr", "scene.img.hdr"}, "scene.hdr", "scene.img.hdr"},
      {{"scene", "scene.hdr"}, "scene.hdr", ""},
      {{"archive.part.dat", "archive.part.hdr", "archive.hdr"}, "archive.part.hdr", ""},
      {{".profile", ".profile.hdr", ".hdr"}, ".profile.hdr", ""},
      {{"scene.img", "other.hdr"}, "", ""},
      {{"scene.hdr"}, "scene.hdr", ""},  // a header passed as the data file finds itself
      // The exact spelling wins over its twins, whatever the listing order;
      // without it, the first twin in byte order.
      {{"scene.img", "SCENE.HDR", "scene.hdr", "Scene.hdr"}, "scene.hdr", ""},
      {{"scene.img", "Scene.hdr", "SCENE.HDR", "scene.HDR"}, "SCENE.HDR", ""},
      // Letter case is ASCII's only: a different byte is a different name.
      {{"sc\xc3\xa9ne.img", "SC\xc3\x89NE.HDR"}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files[0] + std::string(" -> ") + c.expected);
    // The row's index names a directory of its own, so files of one case cannot serve as
    // candidates in another.
    const fs::path case_dir = dir_ / std::to_string(&c - cases);
    for (const char* name : c.files)
      Write((case_dir / name).lexically_relative(dir_).string(), "x");
    const std::string data = (case_dir / c.files[0]).string();
    const std::string expected = *c.expected ? (case_dir / c.expected).string() : "";
    EXPECT_EQ(LocateHeaderFile(data.c_str()), expected);
    const LocatedHeader found = LocateHeader(data.c_str());
    EXPECT_EQ(found.status.reason, *c.expected ? Reason::kOk : Reason::kNoHeader);
    EXPECT_EQ(found.whole_name_path, *c.whole_name ? (case_dir / c.whole_name).string() : "");
    EXPECT_FALSE(found.took_whole_name);
  }
}

TEST_F(Locator, WholeNameCandidateOnlyWhenAskedAndOnlyWithoutNameDotHdr) {
  LocateOptions whole;
  whole.also_whole_name = true;
  Write("lib.sli", "x");
  Write("LIB.SLI.HDR", "x");
  LocatedHeader found = LocateHeader(Path("lib.sli").c_str(), whole);
  EXPECT_TRUE(found.status.ok());
  EXPECT_TRUE(found.took_whole_name);
  EXPECT_EQ(found.path, Path("LIB.SLI.HDR"));
  // The short form takes no options and keeps to the default, so the same files that gave a header
  // above give none here.
  EXPECT_EQ(LocateHeaderFile(Path("lib.sli").c_str()), "");

  Write("lib.sli.hdr", "x");  // the exact spelling wins here too
  EXPECT_EQ(LocateHeader(Path("lib.sli").c_str(), whole).path, Path("lib.sli.hdr"));

  Write("lib.hdr", "x");  // NAME.hdr is there: the whole name is not taken
  found = LocateHeader(Path("lib.sli").c_str(), whole);
  EXPECT_EQ(found.path, Path("lib.hdr"));
  EXPECT_FALSE(found.took_whole_name);
  // A whole-name candidate is still reported when NAME.hdr was taken, so a caller can tell that
  // both exist.
  EXPECT_EQ(found.whole_name_path, Path("lib.sli.hdr"));
}

TEST_F(Locator, RelativePathsKeepTheirForm) {
  Write("sub/scene.img", "x");
  Write("sub/scene.HDR", "x");
  // The working directory belongs to the whole process and has to be restored for later tests. The
  // checks in between are EXPECT, which carry on after a failure, so the last line is still
  // reached.
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir_);
  EXPECT_EQ(LocateHeaderFile("sub/scene.img"), "sub/scene.HDR");
  EXPECT_EQ(LocateHeaderFile("sub//scene.img"), "sub//scene.HDR");
  EXPECT_EQ(LocateHeaderFile("./sub/../sub/scene.img"), "./sub/../sub/scene.HDR");
  fs::current_path(dir_ / "sub");
  EXPECT_EQ(LocateHeaderFile("scene.img"), "scene.HDR");
  fs::current_path(old_cwd);
}

TEST_F(Locator, TheDataFileMustBeThereAndBeARegularFile) {
  EXPECT_EQ(LocateHeader(Path("nowhere/scene.img").c_str()).status.reason, Reason::kNoDataFile);
  // A header without its data file does not count: the missing data file is what gets reported. An
  // empty path gives the same reason, whereas a null pointer is a bad request.
  Write("scene.hdr", "ENVI\n");
  EXPECT_EQ(LocateHeader(Path("scene.img").c_str()).status.reason, Reason::kNoDataFile);
  EXPECT_EQ(LocateHeader("").status.reason, Reason::kNoDataFile);
  EXPECT_EQ(LocateHeader(nullptr).status.reason, Reason::kBadRequest);
  EXPECT_EQ(LocateHeaderFile(nullptr), "");
  // A path longer than the system takes is refused by the system.
  const std::string too_long = Path(std::string(5000, 'x') + ".img");
  EXPECT_FALSE(LocateHeader(too_long.c_str()).status.ok());
}

TEST_F(Locator, RefusedHeaderStillNamesWhatWasFound) {
  Write("scene.img", "x");
  fs::create_directory(Path("scene.hdr"));
  const LocatedHeader found = LocateHeader(Path("scene.img").c_str());
  EXPECT_EQ(found.status.reason, Reason::kIsDirectory);
  // The path stays filled in although the status is a refusal, so callers must test the status
  // before using it. LocateHeaderFile drops the path instead.
  EXPECT_EQ(found.path, Path("scene.hdr"));
  EXPECT_EQ(LocateHeaderFile(Path("scene.img").c_str()), "");
}

// GDAL's virtual file systems are listed through GDAL; where GDAL gives no
// list, the candidates are asked for by their exact names.
TEST(LocatorVirtual, FindsTheHeaderThroughGdal) {
  // Empty files are enough, as only names matter here. A failed ASSERT leaves just this lambda,
  // not the test.
  const auto put = [](const char* path) {
    VSILFILE* file = VSIFOpenL(path, "wb");
    ASSERT_NE(file, nullptr);
    VSIFCloseL(file);
  };
  put("/vsimem/locator/scene.img");
  put("/vsimem/locator/SCENE.HDR");
  put("/vsimem/locator/lib.sli");
  put("/vsimem/locator/lib.hdr");
  EXPECT_EQ(LocateHeaderFile("/vsimem/locator/scene.img"), "/vsimem/locator/SCENE.HDR");
  EXPECT_EQ(LocateHeader("/vsimem/locator/gone.img").status.reason, Reason::kNoDataFile);
  // With listing turned off only exact names can be found, hence the lowercase lib.hdr. The option
  // holds for the whole thread, so it is cleared with nullptr afterwards.
  CPLSetThreadLocalConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", "TRUE");
  EXPECT_EQ(LocateHeaderFile("/vsimem/locator/lib.sli"), "/vsimem/locator/lib.hdr");
  CPLSetThreadLocalConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", nullptr);
  VSIRmdirRecursive("/vsimem/locator");
}

TEST(PathRules, SplitAtTheLastSlashOnly) {
  // Directory and name joined give the path back, since the directory keeps its slashes. The
  // openable form drops one trailing slash, so "a//" becomes "a/", but "/" stays and an empty
  // directory becomes ".".
  const struct {
    const char* path;
    const char* directory;
    const char* name;
    const char* openable;
  } cases[] = {
      {"scene.img", "", "scene.img", "."},           {"/scene.img", "/", "scene.img", "/"},
      {"a/b/scene.img", "a/b/", "scene.img", "a/b"}, {"a\\scene.img", "", "a\\scene.img", "."},
      {"a//scene.img", "a//", "scene.img", "a/"},    {"dir/", "dir/", "", "dir"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const PathParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.directory, c.directory);
    EXPECT_EQ(parts.name, c.name);
    EXPECT_EQ(OpenableDirectory(parts.directory), c.openable);
  }
  // A missing extension is appended and a lone final dot is reused. A leading dot starts no
  // extension, so .profile keeps its full name.
  EXPECT_EQ(ReplaceExtension("scene.img", "hdr"), "scene.hdr");
  EXPECT_EQ(ReplaceExtension("scene", "hdr"), "scene.hdr");
  EXPECT_EQ(ReplaceExtension("scene.", "hdr"), "scene.hdr");
  EXPECT_EQ(ReplaceExtension(".profile", "hdr"), ".profile.hdr");
  EXPECT_EQ(ReplaceExtension("a.b\\c", "hdr"), "a.hdr");  // '\' is part of the name
}

}  // namespace
}  // namespace varnholt
