// Replacing a spectral library as a whole: links followed alike for its
// files, a full disk at any moment, and links of other users in shared
// sticky directories.

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/replacement_journal.h"
#include "spectral/library_writer.h"
#include "status_printing.h"
#include "test_support.h"
#include "varnholt/image_header_info.h"

namespace varnholt::test {
namespace {

constexpr char kOldData[] = "old data, not spectra";
constexpr char kOldHeader[] = "ENVI\ndescription = {old}\nsamples = 21\n";

LibraryContents NewLibrary(std::int32_t samples = 4, std::size_t spectra = 3) {
  LibraryContents contents;
  contents.samples = samples;
  for (std::size_t i = 0; i < spectra; ++i)
    contents.names.push_back("a spectrum of the new library number " + std::to_string(i));
  contents.values.assign(spectra * static_cast<std::size_t>(samples), 0.25);
  contents.description = "new";
  return contents;
}

// Every name in `dir`, hidden ones included, with "/" after directories and
// " -> target" after links.
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename();
    if (entry.is_symlink()) {
      name += " -> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      name += "/";
    }
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Whether the library read through `data_path` is the new one: its header
// reads back and its data file holds what the header promises.
bool HoldsNewLibrary(const std::string& data_path, const LibraryContents& contents) {
  CImageHeaderInfo header;
  if (!header.ReadImageHeaderInfo(data_path.c_str())) return false;
  return header.info.description == contents.description &&
         header.info.spectra_names == contents.names &&
         fs::file_size(data_path) == contents.values.size() * 4;
}

using LibraryReplacement = TempDirTest;

TEST_F(LibraryReplacement, LinkedFilesAreFollowedAlikeAndNeverSplit) {
  struct Case {
    const char* what;
    const char* data_link;    // where lib.sli leads, or null for a plain file
    const char* header_link;  // where lib.hdr leads, or null
    Reason expected;
  };
  const Case cases[] = {
      {"header link beside the data", nullptr, "stored.hdr", Reason::kOk},
      {"data link beside the header", "stored.sli", nullptr, Reason::kOk},
      {"both links into one other directory", "real/lib.sli", "real/lib.hdr", Reason::kOk},
      {"links into two directories", "real/lib.sli", "other/lib.hdr", Reason::kSplitLibrary},
      {"header link into another directory", nullptr, "real/lib.hdr", Reason::kSplitLibrary},
  };
  const LibraryContents contents = NewLibrary();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Path("case"));
    for (const char* sub : {"case", "case/real", "case/other"}) fs::create_directory(Path(sub));
    const auto place = [&](const char* name, const char* link, const char* content) {
      const std::string at = Path(std::string("case/") + name);
      if (link == nullptr) return WriteFileBytes(at, content);
      WriteFileBytes(Path(std::string("case/") + link), content);
      fs::create_symlink(link, at);
    };
    place("lib.sli", c.data_link, kOldData);
    place("lib.hdr", c.header_link, kOldHeader);
    std::vector<std::vector<std::string>> before;
    for (const char* sub : {"case", "case/real", "case/other"})
      before.push_back(Listing(Path(sub)));

    const std::string data = Path("case/lib.sli");
    const LibraryWriteResult result = WriteLibrary(data, contents, {true, FileSync::kSkip});
    EXPECT_EQ(result.status.reason, c.expected) << StatusText(result.status);
    std::vector<std::vector<std::string>> after;
    for (const char* sub : {"case", "case/real", "case/other"}) after.push_back(Listing(Path(sub)));
    // The same names, links still links, and nothing left beside them.
    EXPECT_EQ(after, before);
    if (c.expected == Reason::kOk) {
      EXPECT_TRUE(HoldsNewLibrary(data, contents));
    } else {
      EXPECT_EQ(ReadFileBytes(data), kOldData);
      EXPECT_EQ(ReadFileBytes(Path("case/lib.hdr")), kOldHeader);
    }
  }
}

// Runs `attempt` in a forked child and returns its exit status, or -1.
int InChild(const std::function<int()>& attempt) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) ::_exit(attempt());
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The files a full disk must leave as they were: an old library with an old
// header of the other name too, so that the removal is part of the step.
void WriteOldLibrary(const std::string& dir) {
  WriteFileBytes(dir + "/lib.sli", kOldData);
  WriteFileBytes(dir + "/lib.hdr", kOldHeader);
  WriteFileBytes(dir + "/lib.sli.hdr", kOldHeader);
}

void ExpectOldLibraryAlone(const std::string& dir) {
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"lib.hdr", "lib.sli", "lib.sli.hdr"}));
  EXPECT_EQ(ReadFileBytes(dir + "/lib.sli"), kOldData);
  EXPECT_EQ(ReadFileBytes(dir + "/lib.hdr"), kOldHeader);
  EXPECT_EQ(ReadFileBytes(dir + "/lib.sli.hdr"), kOldHeader);
}

TEST_F(LibraryReplacement, FullDiskAtEveryFillLevelChangesNothing) {
  // 12 KB of data and a header of about 45 KB, so that the disk can fill up
  // while either is written.
  const LibraryContents contents = NewLibrary(3, 1000);
  const std::size_t data_size = contents.values.size() * 4;
  const std::size_t new_size = data_size + ComposeLibraryHeader(contents).size();
  constexpr std::size_t kPage = 4096;

  // A file-size limit (EFBIG) at every half page up to past the header's
  // size: the data file, then the header, fails to grow.
  int efbig_failures = 0;
  for (std::size_t limit = kPage; limit <= new_size + 2 * kPage; limit += kPage / 2) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    WriteOldLibrary(dir_.string());
    const int outcome = InChild([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit size_limit{limit, limit};
      if (::setrlimit(RLIMIT_FSIZE, &size_limit) != 0) return 3;
      return WriteLibrary(Path("lib.sli"), contents, {true}).ok() ? 0 : 1;
    });
    ASSERT_TRUE(outcome == 0 || outcome == 1) << "child: " << outcome;
    if (outcome == 0) {
      EXPECT_TRUE(HoldsNewLibrary(Path("lib.sli"), contents));
      EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"lib.hdr", "lib.sli"}));
    } else {
      ++efbig_failures;
      ExpectOldLibraryAlone(dir_.string());
    }
    fs::remove(Path("lib.sli"));
    fs::remove(Path("lib.hdr"));
    fs::remove(Path("lib.sli.hdr"));
  }
  EXPECT_GT(efbig_failures, 0);

  // A small file system of its own (root may mount one), filled to leave
  // every number of free pages from none to more than the new files need.
  if (::geteuid() != 0) GTEST_SKIP() << "the full-disk case mounts a tmpfs, which needs root";
  const std::string disk = Path("disk");
  fs::create_directory(disk);
  const std::string size_option = "size=" + std::to_string(new_size + 64 * kPage);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size_option.c_str()) != 0)
    GTEST_SKIP() << "could not mount a tmpfs: " << std::strerror(errno);
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  WriteOldLibrary(disk);
  int enospc_failures = 0;
  int successes = 0;
  for (std::size_t free_pages = 0; free_pages * kPage <= new_size + 3 * kPage; ++free_pages) {
    SCOPED_TRACE(std::to_string(free_pages) + " free pages");
    struct statvfs space {};
    ASSERT_EQ(::statvfs(disk.c_str(), &space), 0);
    const std::size_t available = space.f_bavail * space.f_frsize;
    ASSERT_GE(available, free_pages * kPage);
    WriteFileBytes(disk + "/filler", std::string(available - free_pages * kPage, 'f'));
    const LibraryWriteResult result = WriteLibrary(disk + "/lib.sli", contents, {true});
    fs::remove(disk + "/filler");
    if (result.ok()) {
      ++successes;
      EXPECT_TRUE(HoldsNewLibrary(disk + "/lib.sli", contents));
      EXPECT_EQ(Listing(disk), (std::vector<std::string>{"lib.hdr", "lib.sli"}));
      fs::remove(disk + "/lib.sli");
      fs::remove(disk + "/lib.hdr");
      WriteOldLibrary(disk);
    } else {
      ++enospc_failures;
      EXPECT_EQ(result.status.system_error, ENOSPC) << StatusText(result.status);
      ExpectOldLibraryAlone(disk);
    }
  }
  EXPECT_GT(enospc_failures, 0);
  EXPECT_GT(successes, 0);
}

TEST_F(LibraryReplacement, ALiveWritersJournalIsLeftAloneAndADeadOnesRolledBack) {
  WriteOldLibrary(dir_.string());
  const LibraryContents contents = NewLibrary();
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    // A writer that has begun and not yet sealed its journal, then dies.
    ::close(ready[0]);
    ::close(release[1]);
    ReplacementJournal journal;
    Resolution resolution = Resolution::kNone;
    if (!journal.Begin(dir_.string() + "/", "lib.sli", resolution)) ::_exit(1);
    WriteFileBytes(journal.TemporaryPath(0), "half of the new dat");
    char byte = 'r';
    if (::write(ready[1], &byte, 1) != 1 || ::read(release[0], &byte, 1) < 0) ::_exit(2);
    ::_exit(0);  // as a kill: no destructor runs
  }
  ::close(ready[1]);
  ::close(release[0]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);

  const LibraryWriteResult busy = WriteLibrary(Path("lib.sli"), contents, {true});
  EXPECT_EQ(busy.status.reason, Reason::kBusy) << StatusText(busy.status);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
  const std::vector<JournalRecord> journals = FindJournals(dir_.string() + "/", names);
  ASSERT_EQ(journals.size(), 1u);
  EXPECT_TRUE(journals[0].in_progress);
  EXPECT_EQ(journals[0].key, "lib.sli");

  ::close(release[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Listing(dir_).size(), 5u);  // the library, the journal and its temporary file

  const LibraryWriteResult written = WriteLibrary(Path("lib.sli"), contents, {true});
  ASSERT_TRUE(written.ok()) << StatusText(written.status);
  EXPECT_EQ(written.resolved, Resolution::kRolledBack);
  EXPECT_TRUE(HoldsNewLibrary(Path("lib.sli"), contents));
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"lib.hdr", "lib.sli"}));
  ::close(ready[0]);
}

// A library in a sticky directory that anyone may write (as /tmp), whose
// files are symbolic links into a directory of their own. As root the links
// are given to other users.
TEST_F(LibraryReplacement, AnotherUsersLinkInAStickySharedDirectoryIsNotFollowed) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root, to give the links to other users and run as them";
  constexpr uid_t kNobody = 65534;
  constexpr uid_t kStranger = 65533;
  struct Case {
    const char* what;
    uid_t caller;
    uid_t link_owner;  // the sticky directory belongs to root
    bool followed;
  };
  const Case cases[] = {
      {"root facing another user's link", 0, kNobody, false},
      {"a user facing another user's link", kNobody, kStranger, false},
      {"a user facing his own link", kNobody, kNobody, true},
      {"a user facing the directory owner's link", kNobody, 0, true},
  };
  const LibraryContents contents = NewLibrary();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Path("shared"));
    fs::remove_all(Path("target"));
    fs::create_directory(Path("shared"));
    fs::create_directory(Path("target"));
    ASSERT_EQ(::chmod(Path("shared").c_str(), 01777), 0);
    // The targets belong to the caller, so only the link rule can refuse.
    for (const char* name : {"lib.sli", "lib.hdr", "scene.hdr"}) {
      WriteFileBytes(Path(std::string("target/") + name),
                     std::string(name) == "lib.sli" ? kOldData : kOldHeader);
      ASSERT_EQ(::chown(Path(std::string("target/") + name).c_str(), c.caller, c.caller), 0);
    }
    ASSERT_EQ(::chown(Path("target").c_str(), c.caller, c.caller), 0);
    for (const char* name : {"lib.sli", "lib.hdr", "scene.hdr"}) {
      const std::string link = Path(std::string("shared/") + name);
      fs::create_symlink(Path(std::string("target/") + name), link);
      ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    }
    WriteFileBytes(Path("shared/scene.img"), "pixels");
    ASSERT_EQ(::chown(Path("shared/scene.img").c_str(), c.caller, c.caller), 0);

    // The library writer and the header rewrite, as the caller.
    const int outcome = InChild([&] {
      if (c.caller != 0 && (::setgid(c.caller) != 0 || ::setuid(c.caller) != 0)) return 255;
      const LibraryWriteResult written =
          WriteLibrary(Path("shared/lib.sli"), contents, {true, FileSync::kSkip});
      CImageHeaderInfo header;
      if (!header.ReadImageHeaderInfo(Path("shared/scene.img").c_str())) return 254;
      header.info.description = "rewritten";
      const bool saved = header.SaveENVIHeader();
      return static_cast<int>(written.status.reason) + (saved ? 128 : 0);
    });
    ASSERT_NE(outcome, 255) << "could not drop root privileges";
    ASSERT_NE(outcome, 254) << "the header could not be read through the link";
    if (c.followed) {
      EXPECT_EQ(outcome, 128 + static_cast<int>(Reason::kOk));
      EXPECT_TRUE(HoldsNewLibrary(Path("target/lib.sli"), contents));
      EXPECT_NE(ReadFileBytes(Path("target/scene.hdr")), kOldHeader);
    } else {
      EXPECT_EQ(outcome, static_cast<int>(Reason::kUntrustedLink));
      EXPECT_EQ(ReadFileBytes(Path("target/lib.sli")), kOldData);
      EXPECT_EQ(ReadFileBytes(Path("target/lib.hdr")), kOldHeader);
      EXPECT_EQ(ReadFileBytes(Path("target/scene.hdr")), kOldHeader);
    }
    // The links stay links, and nothing is left beside them.
    EXPECT_EQ(Listing(Path("shared")).size(), 4u);
    EXPECT_EQ(Listing(Path("target")).size(), 3u);
  }
}

}  // namespace
}  // namespace varnholt::test
