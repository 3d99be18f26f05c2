#include "header/locator.h"

#include <unistd.h>

#include "test_support.h"

namespace varnholt {
namespace {

using test::TempDirTest;
namespace fs = std::filesystem;

class Locator : public TempDirTest {};

TEST_F(Locator, FindsTheListedSiblingWithTheHdrExtension) {
  const struct {
    std::vector<const char*> files;  // the first file is the data file
    const char* expected;            // listed header name, or "" for none
  } cases[] = {
      {{"scene.img", "scene.hdr"}, "scene.hdr"},
      {{"scene.img", "SCENE.HDR"}, "SCENE.HDR"},
      {{"scene.img", "Scene.Hdr"}, "Scene.Hdr"},
      {{"scene.img", "scene.img.hdr"}, ""},  // only one candidate is tried
      {{"scene", "scene.hdr"}, "scene.hdr"},
      {{"archive.part.dat", "archive.part.hdr", "archive.hdr"}, "archive.part.hdr"},
      {{"scene.img", "other.hdr"}, ""},
      {{"scene.hdr"}, "scene.hdr"},  // a header passed as the data file finds itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files[0] + std::string(" -> ") + c.expected);
    const fs::path case_dir = dir_ / std::to_string(&c - cases);
    for (const char* name : c.files)
      Write((case_dir / name).lexically_relative(dir_).string(), "x");
    const std::string data = (case_dir / c.files[0]).string();
    const std::string expected = *c.expected ? (case_dir / c.expected).string() : "";
    EXPECT_EQ(LocateHeaderFile(data.c_str()), expected);
  }
}

TEST_F(Locator, RelativePathsKeepTheirForm) {
  Write("sub/scene.img", "x");
  Write("sub/scene.HDR", "x");
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir_);
  EXPECT_EQ(LocateHeaderFile("sub/scene.img"), "sub/scene.HDR");
  fs::current_path(dir_ / "sub");
  EXPECT_EQ(LocateHeaderFile("scene.img"), "scene.HDR");
  fs::current_path(old_cwd);
}

TEST_F(Locator, GivesNothingWithoutASiblingList) {
  EXPECT_EQ(LocateHeaderFile(Path("nowhere/scene.img").c_str()), "");
  // GDAL lists the siblings of existing files only: a header whose data file
  // is missing is not found through it.
  Write("scene.hdr", "ENVI\n");
  EXPECT_EQ(LocateHeaderFile(Path("scene.img").c_str()), "");
  EXPECT_EQ(LocateHeaderFile(nullptr), "");
}

}  // namespace
}  // namespace varnholt
