/*
 * Checks how the data file that belongs to a header is chosen, in two stages. DataFileCandidates
 * is given plain name lists, so its filtering and ordering are tested without touching a disk.
 * LocateDataFile runs on real files in a temporary directory, because it also weighs each
 * candidate's size and passes over directories.
 */
#include "header/data_file_locator.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace varnholt {
namespace {

using test::TempDirTest;
namespace fs = std::filesystem;

TEST(DataFileCandidates, NameWithoutHdrFirstThenOneMoreExtensionCaseIgnored) {
  struct Case {
    std::string header;
    std::vector<std::string> listed;
    std::vector<std::string> expected;
  };
  // Where SCENE.IMG is listed ahead of scene.dat, neither the listing order nor plain byte order
  // would put scene.dat first; only an order that ignores case does.
  const Case cases[] = {
      {"scene.hdr", {"scene.hdr", "scene.img"}, {"scene.img"}},
      {"scene.hdr", {"scene", "scene.hdr"}, {"scene"}},
      {"scene.hdr",
       {"SCENE.IMG", "scene.dat", "scene", "Scene"},
       {"scene", "Scene", "scene.dat", "SCENE.IMG"}},
      {"lib.sli.hdr", {"lib.sli", "lib.sli.hdr", "lib.hdr"}, {"lib.sli"}},
      // Tables, plots, sidecars and other headers are no data files; nor is
      // a name with two more extensions.
      {"lib.hdr",
       {"lib.csv", "lib.png", "lib.svg", "lib.aux.xml", "lib.img.aux.xml", "lib.HDR", "lib.sli"},
       {"lib.sli"}},
      {"scene.hdr", {"scenery.img", "other.img", "scene."}, {}},
      {"scene.txt", {"scene.img"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(DataFileCandidates(c.header, c.listed), c.expected);
  }
}

class DataFileLocatorTest : public TempDirTest {};

TEST_F(DataFileLocatorTest, AmongSeveralTheOneWhoseSizeFitsElseTheFirst) {
  Write("scene.hdr", "ENVI\n");
  Write("scene.dat", "12");
  Write("scene.img", "1234");
  fs::create_directory(Path("scene.dir"));
  const std::string header = Path("scene.hdr");
  // The candidates hold 2 and 4 bytes. A size of 4 picks scene.img although scene.dat sorts first;
  // 7 fits neither, so the choice falls back to scene.dat, as it does without a size.
  std::optional<DataFile> found = LocateDataFile(header, 4);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, Path("scene.img"));
  EXPECT_EQ(found->size, 4u);
  found = LocateDataFile(header, 7);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, Path("scene.dat"));
  found = LocateDataFile(header, std::nullopt);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, Path("scene.dat"));
  EXPECT_FALSE(LocateDataFile(Path("other.hdr"), std::nullopt));
  // A directory of a fitting name is no data file.
  Write("only.hdr", "ENVI\n");
  fs::create_directory(Path("only.img"));
  EXPECT_FALSE(LocateDataFile(Path("only.hdr"), std::nullopt));
}

}  // namespace
}  // namespace varnholt
