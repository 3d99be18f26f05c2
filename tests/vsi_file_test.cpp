// The file layer's second backend, GDAL's virtual file systems: raw reads,
// the header's text stream over them and whole-file replacement, on /vsimem/
// and on a zip archive written through /vsizip/.

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "header/locator.h"
#include "loopback_servers.h"
#include "platform/read_only_file.h"
#include "platform/text_stream.h"
#include "platform/vsi_file.h"
#include "platform/vsi_replace.h"
#include "test_support.h"

namespace {

using varnholt::CurrentVirtualState;
using varnholt::IsVirtualPath;
using varnholt::ReadOnlyFile;
using varnholt::Reason;
using varnholt::ReplacementOf;
using varnholt::ReplaceVirtualFile;
using varnholt::Status;
using varnholt::TextStream;
using varnholt::VirtualFileState;
using varnholt::VirtualReplacement;
using varnholt::VsiReadOnlyFile;
using varnholt::test::ReadFileBytes;
using varnholt::test::ReadVsi;
using varnholt::test::TempDirTest;
using varnholt::test::WriteVsi;

// A folder of its own in GDAL's in-memory file system, removed afterwards.
class VsiMemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder carries the suite and test name because /vsimem/ is one file system for the whole
    // process, so files with the same name in two tests, such as lib.hdr, stay apart.
    dir_ = std::string("/vsimem/") + info->test_suite_name() + "_" + info->name();
    VSIMkdir(dir_.c_str(), 0755);
  }
  // Recursive, because the tests leave their files and subfolders in place. GoogleTest also calls
  // this after a failed ASSERT has ended the test body early.
  void TearDown() override { VSIRmdirRecursive(dir_.c_str()); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Kept without a trailing slash; Path() puts in the separator.
  std::string dir_;
};

// The start of the path alone decides. With nested prefixes the outermost one counts: a zip
// archive that lies in a bucket is treated as an archive, so it gets kNone and not kWholeObject.
// /vsis3_streaming/ begins like /vsis3/ but must not be taken for it, and "/vs" is shorter than
// any prefix in the table.
TEST(VirtualPath, OnlyGdalVirtualPrefixesAreVirtual) {
  const struct {
    const char* path;
    bool is_virtual;
    VirtualReplacement replacement;
  } cases[] = {
      {"/vsimem/a/lib.hdr", true, VirtualReplacement::kRenameOver},
      {"/vsis3/bucket/lib.hdr", true, VirtualReplacement::kWholeObject},
      {"/vsigs/bucket/lib.hdr", true, VirtualReplacement::kWholeObject},
      {"/vsiaz/container/lib.hdr", true, VirtualReplacement::kWholeObject},
      {"/vsizip/a.zip/lib.hdr", true, VirtualReplacement::kNone},
      {"/vsicurl/http://host/lib.hdr", true, VirtualReplacement::kNone},
      {"/vsis3_streaming/bucket/lib.hdr", true, VirtualReplacement::kNone},
      {"/vsizip//vsis3/bucket/a.zip/lib.hdr", true, VirtualReplacement::kNone},
      {"/vsitar/a.tar/lib.hdr", true, VirtualReplacement::kNone},
      {"/data/vsimem/lib.hdr", false, VirtualReplacement::kNone},
      {"vsimem/lib.hdr", false, VirtualReplacement::kNone},
      {"/vs", false, VirtualReplacement::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsVirtualPath(c.path), c.is_virtual);
    EXPECT_EQ(ReplacementOf(c.path), c.replacement);
  }
}

TEST_F(VsiMemTest, ReadOnlyFileReadsAtPositionsAndTellsEndFromFailure) {
  WriteVsi(Path("lib.sli"), "0123456789");
  VsiReadOnlyFile file;
  ASSERT_TRUE(file.Open(Path("lib.sli")));
  EXPECT_EQ(file.size(), 10);
  char bytes[8] = {};
  // Reading 3 bytes from offset 6 gives "678" and leaves the position at 9, so the next request
  // for 8 bytes finds just the last one.
  ASSERT_TRUE(file.Seek(6));
  EXPECT_EQ(file.Read(bytes, 3), 3u);
  EXPECT_EQ(std::string(bytes, 3), "678");
  // Short at the end of the file: not a failure.
  EXPECT_EQ(file.Read(bytes, 8), 1u);
  EXPECT_FALSE(file.failed());
  // A position past the end is accepted and the read there returns nothing; a negative position is
  // refused by Seek itself.
  ASSERT_TRUE(file.Seek(100));
  EXPECT_EQ(file.Read(bytes, 8), 0u);
  EXPECT_FALSE(file.Seek(-1));
}

TEST_F(VsiMemTest, ReadOnlyFileOpensRegularFilesOnly) {
  WriteVsi(Path("lib.sli"), "x");
  VSIMkdir(Path("folder").c_str(), 0755);
  VsiReadOnlyFile file;
  EXPECT_EQ(file.Open(Path("folder")).reason, Reason::kIsDirectory);
  EXPECT_EQ(file.Open(Path("missing.sli")).reason, Reason::kNoDataFile);
  // Neither refused Open leaves the object open, and the same object can still open a regular file
  // afterwards.
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(file.Open(Path("lib.sli")));
}

TEST_F(VsiMemTest, FileLayerReadsVirtualPathsAsItReadsLocalOnes) {
  const std::string bytes = "ENVI spectral data, 36 bytes long..";
  WriteVsi(Path("lib.sli"), bytes);
  // The local twin is a real file in the shared temporary directory; the process id in its name
  // keeps test processes running at the same time from using one file.
  const std::string local = (std::filesystem::temp_directory_path() /
                             ("varnholt_vsi_local_" + std::to_string(::getpid()) + ".sli"))
                                .string();
  varnholt::test::WriteFileBytes(local, bytes);
  for (const std::string& path : {local, Path("lib.sli")}) {
    SCOPED_TRACE(path);
    ReadOnlyFile file;
    // Size() gives a size just while a file is open: it tests false here and again after Close().
    EXPECT_FALSE(file.Size());
    ASSERT_TRUE(file.Open(path.c_str()));
    EXPECT_EQ(file.Size(), static_cast<std::int64_t>(bytes.size()));
    char got[9] = {};
    ASSERT_TRUE(file.Seek(5));
    EXPECT_EQ(file.Read(got, 8), 8u);
    EXPECT_EQ(std::string(got, 8), "spectral");
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Size());
  }
  std::filesystem::remove(local);
}

TEST_F(VsiMemTest, TextStreamGivesTheLineReaderEveryLine) {
  // Longer than one chunk, with every line end ENVI headers come with; a
  // lone CR makes the line reader look ahead and seek back.
  std::string text = "ENVI\r\nsamples = 3\rlines = 2\n";
  std::vector<std::string> expected = {"ENVI", "samples = 3", "lines = 2"};
  // The values are 0 to 16 characters long, so line ends fall at shifting offsets, and the text
  // grows to nearly 99 KB. Where i % 17 is 0 the line ends in "= ", and that last blank has to
  // survive the reading.
  for (int i = 0; i < 5000; ++i) {
    text += "name" + std::to_string(i) + " = " + std::string(i % 17, 'x') + "\n";
    expected.push_back("name" + std::to_string(i) + " = " + std::string(i % 17, 'x'));
  }
  WriteVsi(Path("lib.hdr"), text);
  Status status;
  const auto stream = TextStream::Open(Path("lib.hdr"), status);
  ASSERT_NE(stream, nullptr) << varnholt::StatusText(status);
  // CPLReadLine returns a buffer that its next call reuses, so each line is copied into a string
  // at once.
  std::vector<std::string> lines;
  while (const char* line = CPLReadLine(stream->stream())) lines.emplace_back(line);
  EXPECT_EQ(lines, expected);
  // A null line ends the loop at the end of the file and after a read error alike; failed() tells
  // the two apart.
  EXPECT_FALSE(stream->failed());
}

TEST_F(VsiMemTest, TextStreamRefusesWhatIsNoRegularFile) {
  VSIMkdir(Path("folder.hdr").c_str(), 0755);
  Status status;
  EXPECT_EQ(TextStream::Open(Path("folder.hdr"), status), nullptr);
  EXPECT_EQ(status.reason, Reason::kIsDirectory);
  EXPECT_EQ(TextStream::Open(Path("missing.hdr"), status), nullptr);
  EXPECT_EQ(status.reason, Reason::kNoDataFile);
}

TEST_F(VsiMemTest, ReplaceWritesTheWholeFileAndLeavesNoTemporary) {
  WriteVsi(Path("lib.hdr"), "ENVI\nsamples = 3\n");
  VirtualFileState state;
  ASSERT_TRUE(CurrentVirtualState(Path("lib.hdr"), state));
  // "ENVI\n" is 5 bytes and "samples = 3\n" is 12, which makes 17.
  EXPECT_EQ(state.size, 17);
  ASSERT_TRUE(ReplaceVirtualFile(Path("lib.hdr"), state, "ENVI\nsamples = 4\nlines = 1\n"));
  EXPECT_EQ(ReadVsi(Path("lib.hdr")), "ENVI\nsamples = 4\nlines = 1\n");
  // The one name expected is lib.hdr itself. The list belongs to the caller and is released with
  // CSLDestroy.
  char** names = VSIReadDir(dir_.c_str());
  EXPECT_EQ(CSLCount(names), 1) << "a temporary file is left";
  CSLDestroy(names);
}

TEST_F(VsiMemTest, ReplaceRefusesAFileChangedSinceItWasRead) {
  WriteVsi(Path("lib.hdr"), "ENVI\nsamples = 3\n");
  VirtualFileState state;
  ASSERT_TRUE(CurrentVirtualState(Path("lib.hdr"), state));
  // The new content is 18 bytes against the 17 in `state`, so the two differ in size even if both
  // writes fall on the same modification time.
  WriteVsi(Path("lib.hdr"), "ENVI\nsamples = 30\n");  // another writer
  EXPECT_EQ(ReplaceVirtualFile(Path("lib.hdr"), state, "ENVI\n").reason, Reason::kChangedMeanwhile);
  EXPECT_EQ(ReadVsi(Path("lib.hdr")), "ENVI\nsamples = 30\n");
  // A file that has vanished since it was read is refused too, with a reason of its own, and is
  // not created again.
  VSIUnlink(Path("lib.hdr").c_str());
  EXPECT_EQ(ReplaceVirtualFile(Path("lib.hdr"), state, "ENVI\n").reason, Reason::kNoDataFile);
  EXPECT_EQ(ReadVsi(Path("lib.hdr")), "<missing>");
}

TEST_F(VsiMemTest, WithoutGdalsListEachCandidateIsAskedForByName) {
  for (const char* name : {"a.sli", "a.hdr", "b.sli", "b.HDR", "c.sli", "c.Hdr", "d.sli",
                           "d.sli.hdr", "e.sli", "e.sli.HDR"}) {
    WriteVsi(Path(name), "ENVI\n");
  }
  // The header found without GDAL's list (asked for by name) and with it,
  // each with the default options and with the NAME.ext.hdr candidate too.
  const struct {
    const char* data;
    // The `asked` columns hold for the settings that turn the listing off, the `listed` ones for
    // "NO". An empty string means that no header is found.
    const char* asked;
    const char* asked_whole_name;
    const char* listed;
    const char* listed_whole_name;
  } cases[] = {
      {"a.sli", "a.hdr", "a.hdr", "a.hdr", "a.hdr"},
      {"b.sli", "b.HDR", "b.HDR", "b.HDR", "b.HDR"},
      // Asked for by name: exactly, then with the extension in upper case only.
      {"c.sli", "", "", "c.Hdr", "c.Hdr"},
      {"d.sli", "", "d.sli.hdr", "", "d.sli.hdr"},
      {"e.sli", "", "e.sli.HDR", "", "e.sli.HDR"},
  };
  const varnholt::LocateOptions whole_name{true};
  // Turns a failed search into an empty path, so that finding nothing can be compared like any
  // other result.
  const auto found = [&](const std::string& data, const varnholt::LocateOptions& options) {
    const varnholt::LocatedHeader header = varnholt::LocateHeader(data.c_str(), options);
    return header.status.ok() ? header.path : std::string();
  };
  // An empty name stays empty; Path("") would give the folder with a slash and never match what
  // `found` returns for a failure.
  const auto in_dir = [&](const char* name) { return *name ? Path(name) : std::string(); };
  for (const char* setting : {"EMPTY_DIR", "TRUE", "NO"}) {
    // Set anew in each pass, so it covers the lookups of one setting.
    varnholt::test::ScopedConfig config("GDAL_DISABLE_READDIR_ON_OPEN", setting);
    const bool listed = std::string(setting) == "NO";
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(setting) + " " + c.data);
      EXPECT_EQ(found(Path(c.data), {}), in_dir(listed ? c.listed : c.asked));
      EXPECT_EQ(found(Path(c.data), whole_name),
                in_dir(listed ? c.listed_whole_name : c.asked_whole_name));
    }
  }
}

// The archive is a real file on disk, so its bytes can be compared before and after through
// ReadFileBytes.
class VsiZipTest : public TempDirTest {};

TEST_F(VsiZipTest, ArchiveMembersReadButAreNeverReplaced) {
  const std::string zip = Path("libs.zip");
  WriteVsi("/vsizip/" + zip + "/ASD/lib.hdr", "ENVI\nsamples = 3\n");
  const std::string before = ReadFileBytes(zip);
  const std::string member = "/vsizip/" + zip + "/ASD/lib.hdr";

  VsiReadOnlyFile file;
  ASSERT_TRUE(file.Open(member));
  // Exactly the member's 17 bytes with no room for a terminator, hence the explicit length when
  // the string is built.
  char bytes[17];
  EXPECT_EQ(file.Read(bytes, sizeof bytes), sizeof bytes);
  EXPECT_EQ(std::string(bytes, sizeof bytes), "ENVI\nsamples = 3\n");
  // Just the member was written, yet its parent folder inside the archive is recognised as a
  // directory.
  EXPECT_EQ(file.Open("/vsizip/" + zip + "/ASD").reason, Reason::kIsDirectory);

  VirtualFileState state;
  // Taking the state succeeds, so the refusal that follows comes from the kind of path and not
  // from a missing or changed file.
  ASSERT_TRUE(CurrentVirtualState(member, state));
  EXPECT_EQ(ReplaceVirtualFile(member, state, "ENVI\n").reason, Reason::kUnsupportedPath);
  // The archive has to be the same byte for byte: the refusal comes without anything being added
  // to it.
  EXPECT_EQ(ReadFileBytes(zip), before);
}

}  // namespace
