// The command's writers killed at any moment: make-library --force and set
// leave the old files or the new ones, and what a killed make-library leaves
// between its renames is reported by check and resolved by the next
// make-library.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/replacement_journal.h"
#include "tool_test_support.h"

namespace varnholt::test {
namespace {

using ::testing::HasSubstr;

// The names the library's writers leave while they work, or after a kill.
std::vector<std::string> Leftovers(const fs::path& dir) {
  // Looks at the entries of `dir` itself, not of its subdirectories. Directory order is
  // unspecified, so the names are sorted to let two listings be compared with ==.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    if (name.rfind(".varnholt-", 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Starts the command in `dir` with its output discarded.
pid_t Start(const fs::path& dir, const std::vector<std::string>& args) {
  const pid_t child = ::fork();
  // Returns in the parent, and also after a failed fork, which gives -1. Callers have to check for
  // a positive value before they signal the child.
  if (child != 0) return child;
  const int null = ::open("/dev/null", O_RDWR);
  // The child must leave through _exit: returning would run the rest of the test a second time,
  // and exit would flush stdio buffers copied from the parent. The codes 99 and 98 tell a failed
  // setup from a failed execv.
  if (null < 0 || ::chdir(dir.c_str()) != 0) ::_exit(99);
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  ::dup2(null, STDERR_FILENO);
  std::vector<std::string> text = {VARNHOLT_TOOL};
  text.insert(text.end(), args.begin(), args.end());
  // `argv` points into the strings of `text`, so `text` has to be complete before this loop; a
  // later insertion could move the strings. execv also needs the null pointer that ends the list.
  std::vector<char*> argv;
  for (std::string& arg : text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  ::execv(VARNHOLT_TOOL, argv.data());
  ::_exit(98);
}

// Gives the exit status, or -1 for a child ended by a signal or a failed waitpid. The kill loops
// ignore the result and call this so that the child is gone before its files are read.
int Wait(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A library of `spectra` spectra of `samples` float32 samples.
LibraryContents Spectra(std::size_t spectra, std::size_t samples, double level) {
  LibraryContents contents;
  for (std::size_t s = 0; s < spectra; ++s) {
    // Builds a spectrum of `samples` equal values, not a list of two numbers. The value is `level`
    // plus the index modulo 7, so with level 0.5 spectrum 9 holds 2.5 throughout.
    contents.spectra.emplace_back(samples, level + static_cast<double>(s % 7));
    contents.names.push_back("spectrum " + std::to_string(s));
  }
  for (std::size_t i = 0; i < samples; ++i) contents.wavelengths.push_back(400.0 + i);
  return contents;
}

// Kill points spread from the start of a run to a little past its length
// (the shortest of three runs: the first is often slow).
class KillPoints {
 public:
  explicit KillPoints(std::chrono::steady_clock::duration run) : run_(run) {}
  std::chrono::steady_clock::duration Next() {
    // For a run of 10 ms the kills fall between 0 and 12 ms, and those past 10 ms tend to find the
    // command finished. The product is a floating-point duration, which needs the cast back to the
    // clock's integer ticks.
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(run_ * 1.2 *
                                                                           spread_(random_));
  }

 private:
  std::chrono::steady_clock::duration run_;
  // The fixed seed repeats the same sequence of fractions on every execution of the test; where a
  // kill lands in the command's work still varies with the machine.
  std::mt19937 random_{20261225};
  std::uniform_real_distribution<double> spread_{0.0, 1.0};
};

class Replacement : public ToolTest {
 protected:
  // Besides timing the command, this really runs it three times in `dir_`. Both kill tests rely on
  // that: they save the old files before the call and read the new ones after it.
  std::chrono::steady_clock::duration ShortestRun(const std::vector<std::string>& command) {
    auto shortest = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 3; ++i) {
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(Wait(Start(dir_, command)), 0);
      shortest = std::min(shortest, std::chrono::steady_clock::now() - start);
    }
    return shortest;
  }
};

// Under the address sanitizer every run is slower; fewer kill points keep
// the test within seconds. Every loop also stops after a few seconds.
constexpr int kKillRuns = kAddressSanitizer ? 10 : 30;
// The deadline is tested before a run starts, so a run under way is finished, and a slow machine
// may do fewer than kKillRuns.
constexpr auto kKillBudget = std::chrono::seconds(kAddressSanitizer ? 6 : 3);

// A metadata table of `spectra` rows for the library NAME.sli.
void WriteTable(const std::string& path, std::size_t spectra, const std::string& value) {
  // The row names repeat those that Spectra gives, so each row belongs to one spectrum of the
  // library.
  std::string text = "name,origin\n";
  for (std::size_t s = 0; s < spectra; ++s)
    text += "spectrum " + std::to_string(s) + "," + value + "\n";
  WriteFileBytes(path, text);
}

TEST_F(Replacement, KilledMakeLibraryLeavesTheOldLibraryOrTheNewOne) {
  // The data file, the header and the metadata table are one library.
  WriteLibrary("source", Spectra(400, 1000, 0.5));  // 1.6 MB of data
  WriteTable(Path("source.metadata.csv"), 400, "new");
  WriteLibrary("lib", Spectra(3, 1000, 0.25));
  WriteTable(Path("lib.metadata.csv"), 3, "old");
  // The old files must be read now, because ShortestRun replaces them.
  const std::string old_data = ReadFileBytes(Path("lib.sli"));
  const std::string old_header = ReadFileBytes(Path("lib.hdr"));
  const std::string old_table = ReadFileBytes(Path("lib.metadata.csv"));
  const std::vector<std::string> command = {"make-library", "lib.sli", "--from", "source.sli",
                                            "--force"};

  KillPoints points(ShortestRun(command));
  const std::string new_data = ReadFileBytes(Path("lib.sli"));
  const std::string new_header = ReadFileBytes(Path("lib.hdr"));
  const std::string new_table = ReadFileBytes(Path("lib.metadata.csv"));
  // 400 spectra of 1000 samples at 4 bytes are 1,600,000 bytes. A different size would mean that
  // the timed runs did not leave the complete new library to compare with.
  ASSERT_EQ(new_data.size(), 400u * 1000 * 4);
  ASSERT_NE(new_table, old_table);

  int old_seen = 0, new_seen = 0, resolved = 0;
  const auto deadline = std::chrono::steady_clock::now() + kKillBudget;
  for (int run = 0; run < kKillRuns && std::chrono::steady_clock::now() < deadline; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    // Each round starts again from the old library, since the previous one may have ended with the
    // new one.
    WriteFileBytes(Path("lib.sli"), old_data);
    WriteFileBytes(Path("lib.hdr"), old_header);
    WriteFileBytes(Path("lib.metadata.csv"), old_table);
    const pid_t child = Start(dir_, command);
    // More than a formality: kill with a pid of -1 would signal every process the user may signal.
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(points.Next());
    ::kill(child, SIGKILL);
    // An ended child keeps its pid until it is waited for, so the kill before this cannot hit
    // another process even if the command had already finished.
    Wait(child);

    const std::string data = ReadFileBytes(Path("lib.sli"));
    const std::string header = ReadFileBytes(Path("lib.hdr"));
    const std::string table = ReadFileBytes(Path("lib.metadata.csv"));
    // The three files have to come from the same side. New data beside an old header or table
    // counts as not whole, even though each file is intact.
    const bool whole = (data == old_data && header == old_header && table == old_table) ||
                       (data == new_data && header == new_header && table == new_table);
    if (!whole) {
      // Between the renames: check says so, and changes nothing.
      const ToolRun check = Run({"check", "lib.sli"});
      EXPECT_EQ(check.status, 1);
      EXPECT_THAT(check.out, HasSubstr("interrupted between its renames"));
      EXPECT_EQ(ReadFileBytes(Path("lib.sli")), data);
    }
    // The next make-library resolves whatever the kill left.
    if (!Leftovers(dir_).empty()) {
      ++resolved;
      const ToolRun next = Run({"make-library", "lib.sli"});
      EXPECT_EQ(next.status, 0) << next.err;
    }
    EXPECT_EQ(Leftovers(dir_), std::vector<std::string>{});
    const std::string final_data = ReadFileBytes(Path("lib.sli"));
    const std::string final_header = ReadFileBytes(Path("lib.hdr"));
    const std::string final_table = ReadFileBytes(Path("lib.metadata.csv"));
    // The outcome is judged after the resolution, so a mixed state that the next run completed is
    // counted as new.
    if (final_data == old_data && final_header == old_header && final_table == old_table) {
      ++old_seen;
    } else {
      ++new_seen;
      ASSERT_TRUE(final_data == new_data && final_header == new_header && final_table == new_table)
          << "neither the old library nor the new one";
    }
  }
  // The counts are reported and not asserted, because how many kills land on either side depends
  // on timing.
  RecordProperty("old_seen", old_seen);
  RecordProperty("new_seen", new_seen);
  RecordProperty("resolved_by_the_next_run", resolved);
  std::printf("make-library killed: %d old, %d new, %d resolved by the next run\n", old_seen,
              new_seen, resolved);
}

TEST_F(Replacement, KilledSetLeavesTheOldHeaderOrTheNewOne) {
  // A header of many names, so that a rewrite takes a while.
  WriteLibrary("lib", Spectra(kAddressSanitizer ? 4000 : 20000, 1, 0.5));
  const std::string old_header = ReadFileBytes(Path("lib.hdr"));
  const std::vector<std::string> command = {"set", "lib.sli", "description=rewritten"};
  // The new header is read after three runs of set, but the loop compares it with the result of
  // one run. The test thus relies on repeating the same assignment leaving the bytes unchanged.
  KillPoints points(ShortestRun(command));
  const std::string new_header = ReadFileBytes(Path("lib.hdr"));
  ASSERT_NE(new_header, old_header);

  int old_seen = 0, new_seen = 0, temporaries_left = 0;
  const auto deadline = std::chrono::steady_clock::now() + kKillBudget;
  for (int run = 0; run < kKillRuns && std::chrono::steady_clock::now() < deadline; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    WriteFileBytes(Path("lib.hdr"), old_header);
    const pid_t child = Start(dir_, command);
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(points.Next());
    ::kill(child, SIGKILL);
    Wait(child);
    const std::string header = ReadFileBytes(Path("lib.hdr"));
    // A header cut short or mixed equals neither text, so it falls into the else branch and fails
    // the assertion there.
    if (header == old_header) {
      ++old_seen;
    } else {
      ++new_seen;
      ASSERT_EQ(header, new_header) << "neither the old header nor the new one";
    }
    // A temporary file of a killed rewrite never passes for the header, and
    // the next rewrite in the directory removes it.
    const std::vector<std::string> left = Leftovers(dir_);
    temporaries_left += static_cast<int>(left.size());
    if (!left.empty()) {
      // The old header is put back so that the next run again has a real change to write.
      WriteFileBytes(Path("lib.hdr"), old_header);
      const ToolRun next = Run(command);
      ASSERT_EQ(next.status, 0) << next.err;
      EXPECT_EQ(Leftovers(dir_), std::vector<std::string>{}) << "left after the next run";
    }
  }
  RecordProperty("old_seen", old_seen);
  RecordProperty("new_seen", new_seen);
  RecordProperty("temporaries_left", temporaries_left);
  std::printf("set killed: %d old, %d new, %d temporary files left\n", old_seen, new_seen,
              temporaries_left);
}

// The states a kill can leave a replacement in, made with the file layer the
// writer uses and a child that ends without cleaning up, as a killed one.
TEST_F(Replacement, CheckReportsAnInterruptedReplacementAndMakeLibraryResolvesIt) {
  // `sealed` decides the outcome: an unsealed journal is rolled back to the old library, a sealed
  // one is carried through to the new library, even when no rename has happened yet.
  struct Case {
    const char* what;
    bool sealed;
    int renamed;  // of the data file and the header, in that order
    bool ends_new;
    const char* check_says;
    int check_status;
    const char* resolution;
  };
  const Case cases[] = {
      {"killed while writing the new files", false, 0, false,
       "interrupted before its new files were complete: the old library is whole", 0,
       "removed the temporary files of an interrupted make-library of lib.sli"},
      {"killed before the renames", true, 0, true,
       "interrupted before its renames: the old library is whole", 0,
       "completed the interrupted replacement of lib.sli"},
      {"killed between the renames", true, 1, true,
       "interrupted between its renames: the data file and the header do not belong together", 1,
       "completed the interrupted replacement of lib.sli"},
      {"killed before removing the journal", true, 2, true,
       "interrupted after its renames: the new library is whole", 0,
       "completed the interrupted replacement of lib.sli"},
  };
  const std::string kind =
      "lines = 1\nbands = 1\nheader offset = 0\nfile type = ENVI Spectral Library\n"
      "data type = 1\ninterleave = bsq\nbyte order = 0\n";
  // Data type 1 is one byte per sample, so 2 samples go with "ab" and 3 with "abc". After one
  // rename the data has 3 bytes while the header still says 2, which is the mismatch check has to
  // report.
  const std::string old_data = "ab", old_header = "ENVI\nsamples = 2\n" + kind;
  const std::string new_data = "abc", new_header = "ENVI\nsamples = 3\n" + kind;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(Path("lib.sli"), old_data);
    WriteFileBytes(Path("lib.hdr"), old_header);
    // A second header for the same data file. The sealed journal lists it for removal, and the
    // last expectation of the loop checks that it goes only when the new library wins.
    WriteFileBytes(Path("lib.sli.hdr"), old_header);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child cannot use the ASSERT macros, since they would return from its copy of the test
    // into the test framework. It gives each failing step its own exit code from 1 to 6 instead.
    if (child == 0) {
      const std::string directory = dir_.string() + "/";
      ReplacementJournal journal;
      Resolution resolution = Resolution::kNone;
      if (!journal.Begin(directory, "lib.sli", resolution)) ::_exit(1);
      Status status;
      std::vector<std::unique_ptr<AtomicFile>> files;
      std::vector<JournalRename> renames;
      // The index ties things together: it selects the temporary path, the entry in `renames` and
      // the turn in which the file is published. The data file has to stay first for `renamed` = 1
      // to mean new data with the old header.
      const std::pair<const char*, const std::string*> news[] = {{"lib.sli", &new_data},
                                                                 {"lib.hdr", &new_header}};
      for (std::size_t i = 0; i < 2; ++i) {
        files.push_back(AtomicFile::Create(directory + news[i].first, ExistingFile::kReplace,
                                           status, journal.TemporaryPath(i)));
        if (files.back() == nullptr) ::_exit(2);
        files.back()->Write(*news[i].second);
        if (!files.back()->Prepare(FileSync::kSkip)) ::_exit(3);
        struct stat temporary {};
        // The device, inode and size are taken after Write and Prepare, so they describe the file
        // with its new contents, and before Publish renames it.
        if (::stat(files.back()->temporary_path().c_str(), &temporary) != 0) ::_exit(4);
        renames.push_back({fs::path(files.back()->temporary_path()).filename(), news[i].first,
                           temporary.st_dev, temporary.st_ino, temporary.st_size});
      }
      // Sealing comes after both files are prepared and before the first Publish. Skipping it
      // leaves the journal begun but incomplete, which is the first case.
      if (c.sealed && !journal.Seal(renames, {"lib.sli.hdr"}, false)) ::_exit(5);
      for (int i = 0; i < c.renamed; ++i) {
        if (!files[static_cast<std::size_t>(i)]->Publish(FileSync::kSkip)) ::_exit(6);
      }
      ::_exit(0);  // no destructor runs, as after a kill
    }
    ASSERT_EQ(Wait(child), 0);
    const std::vector<std::string> left = Leftovers(dir_);
    // Even with both files renamed something has to remain, or there would be nothing for check to
    // report.
    ASSERT_FALSE(left.empty());

    const ToolRun check = Run({"check", "."});
    // The exit status is compared for the error case alone; for the three warnings it is left
    // open, and just their text is checked.
    if (c.check_status != 0) {
      EXPECT_EQ(check.status, c.check_status) << check.out;
    }
    // For the second case this looks for "lib.sli: warning: make-library was interrupted before
    // its renames: the old library is whole".
    EXPECT_THAT(check.out,
                HasSubstr("lib.sli: " + std::string(c.check_status ? "error" : "warning") +
                          ": make-library was " + c.check_says));
    EXPECT_THAT(check.out, HasSubstr("run 'varnholt make-library ./lib.sli'"));
    EXPECT_EQ(Leftovers(dir_), left) << "check changed what it reports";

    const ToolRun next = Run({"make-library", "lib.sli"});
    EXPECT_EQ(next.status, 0) << next.err;
    // The whole output is compared, so the resolution has to be the one line printed.
    EXPECT_EQ(next.out, std::string(c.resolution) + "\n");
    EXPECT_EQ(Leftovers(dir_), std::vector<std::string>{});
    EXPECT_EQ(ReadFileBytes(Path("lib.sli")), c.ends_new ? new_data : old_data);
    EXPECT_EQ(ReadFileBytes(Path("lib.hdr")), c.ends_new ? new_header : old_header);
    EXPECT_EQ(fs::exists(Path("lib.sli.hdr")), !c.ends_new);
  }
  // With nothing left to resolve, a make-library without sources is the
  // usage error it always was.
  EXPECT_EQ(Run({"make-library", "lib.sli"}).status, 2);
}

// The command is given the links, but the journal lies in real/, where the files are. A search
// beside the links would find nothing and miss the interruption.
TEST_F(Replacement, CheckFindsTheJournalBesideTheFilesTheLinksLeadTo) {
  fs::create_directory(Path("real"));
  Write("real/lib.sli", "ab");
  Write("real/lib.hdr", "ENVI\n");
  fs::create_symlink("real/lib.sli", Path("lib.sli"));
  fs::create_symlink("real/lib.hdr", Path("lib.hdr"));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ReplacementJournal journal;
    Resolution resolution = Resolution::kNone;
    if (!journal.Begin(Path("real/"), "lib.sli", resolution)) ::_exit(1);
    ::_exit(0);  // killed before its new files were complete
  }
  ASSERT_EQ(Wait(child), 0);
  // The child created no new files, so the one leftover comes from Begin.
  ASSERT_EQ(Leftovers(Path("real")).size(), 1u);
  EXPECT_THAT(Run({"check", "lib.sli"}).out,
              HasSubstr("warning: make-library was interrupted before its new files"));
  EXPECT_EQ(Run({"make-library", "lib.sli"}).status, 0);
  EXPECT_EQ(Leftovers(Path("real")), std::vector<std::string>{});
  // The journal was not sealed, so resolving it leaves the old data in place.
  EXPECT_EQ(ReadFileBytes(Path("real/lib.sli")), "ab");
}

TEST_F(Replacement, LibraryWhoseLinksLeadIntoTwoDirectoriesIsRefusedWithTheReason) {
  WriteLibrary("source", Spectra(2, 3, 0.5));
  fs::create_directory(Path("a"));
  fs::create_directory(Path("b"));
  Write("a/lib.sli", "old data");
  Write("b/lib.hdr", "ENVI\nold\n");
  fs::create_symlink("a/lib.sli", Path("lib.sli"));
  fs::create_symlink("b/lib.hdr", Path("lib.hdr"));
  // --force already permits replacing existing files, so the refusal can come only from the two
  // directories. ReplacementJournal::Begin takes a single directory, and here the two files have
  // none in common.
  const ToolRun run = Run({"make-library", "lib.sli", "--from", "source.sli", "--force"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "varnholt: cannot write lib.hdr: the data file and the header resolve to different "
            "directories; nothing was changed\n");
  EXPECT_EQ(ReadFileBytes(Path("a/lib.sli")), "old data");
  EXPECT_EQ(ReadFileBytes(Path("b/lib.hdr")), "ENVI\nold\n");
  // The link itself must survive as well: a rename onto lib.hdr would have put a regular file in
  // its place.
  EXPECT_TRUE(fs::is_symlink(Path("lib.hdr")));
}

}  // namespace
}  // namespace varnholt::test
