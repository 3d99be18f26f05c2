// varnholt set: values changed through SaveENVIHeader, and every bad
// argument refused before the header is touched.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/file_lock.h"
#include "tool_test_support.h"

namespace varnholt::test {
namespace {

using ::testing::HasSubstr;

// Gives each test its own copy of the scene sample, so a test may rewrite the header freely. Tests
// read results in two ways: Header() shows the values the tool reads back, and ReadFileBytes shows
// the exact text, which also reveals changes in layout, order or encoding.
class ToolSetTest : public ToolTest {
 protected:
  void SetUp() override {
    // The override hides the base version, so the base set-up has to be called by hand, and before
    // the copies are made.
    ToolTest::SetUp();
    CopySample("scene.img");
    CopySample("scene.hdr");
  }
  // The header's values as `varnholt header --json` reads them back.
  nlohmann::json Header(const std::string& file) const {
    const ToolRun run = Run({"header", file, "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    // parse throws on text that is not JSON, which gtest reports as a failure of the calling test.
    return nlohmann::json::parse(run.out);
  }
};

TEST_F(ToolSetTest, ChangesTheValuesGivenAndKeepsTheOtherEntries) {
  // The arguments vary the accepted spellings: braces around a list or none, spaces around the
  // equals sign, an upper-case interleave that is stored as bil, and a comma inside a description,
  // which remains one text.
  const ToolRun run = Run({"set", "scene.img", "band names=Red, Green,NIR", "interleave=BIL",
                           "wavelength={650, 550, 832.5}", "wavelength units = Nanometers",
                           "description=resampled, calibrated"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The message lists the keys in the order of the command line.
  EXPECT_EQ(
      run.out,
      "rewrote the header of scene.img: changed band names, interleave, wavelength, wavelength "
      "units, description\n");

  const nlohmann::json json = Header("scene.img");
  EXPECT_EQ(json["band_names"], nlohmann::json::array({"Red", "Green", "NIR"}));
  EXPECT_EQ(json["interleave"], "bil");
  EXPECT_EQ(json["wavelength"], nlohmann::json::array({650.0, 550.0, 832.5}));
  EXPECT_EQ(json["wavelength_units"], "Nanometers");
  EXPECT_EQ(json["description"], "resampled, calibrated");
  EXPECT_EQ(json["samples"], 4);  // untouched values stay

  // JSON shows only values, so the raw text is needed to see that the map info and the ignore
  // value kept their wording.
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
  // The whole entry has to go; an empty `band names = {}` would still fail here.
  EXPECT_THAT(ReadFileBytes(Path("scene.hdr")), ::testing::Not(HasSubstr("band names")));
}

TEST_F(ToolSetTest, BadArgumentsAreRefusedAndTheHeaderStaysAsItWas) {
  const std::string before = ReadFileBytes(Path("scene.hdr"));
  struct Case {
    std::vector<std::string> assignments;
    std::string message;
  };
  // Each message fragment pins one rule. A number must be used up to its last character (12abc
  // fails) and stay in range (99999999999 is above 2147483647). List items are judged one by one,
  // keys match without regard to case, so samples and Samples count as the same key, and the scale
  // factor is known but cannot be set.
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
    // Exit code 2 stands for arguments that are wrong in themselves; a valid request that cannot
    // be carried out exits with 1, as in the tests further down.
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(run.out, "");
    // Compared after each case, so a partial write is pinned to the case that caused it. It
    // matters most for the last one, where a valid assignment comes before a bad one.
    EXPECT_EQ(ReadFileBytes(Path("scene.hdr")), before);
  }
}

TEST_F(ToolSetTest, AHeaderWithAScaleFactorIsRewrittenOnlyWhenAskedBecauseTheRewriteDeclaresOne) {
  Write("scaled.img", "");
  const std::string header = "ENVI\nsamples = 2\nreflectance scale factor = 10000\n";
  Write("scaled.hdr", header);
  const ToolRun refused = Run({"set", "scaled.img", "samples=3"});
  // The assignment itself is valid and it is the header's present content that stops the rewrite,
  // hence 1 and not 2.
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err,
              HasSubstr("declares reflectance scale factor = 10000, and a rewrite declares 1; pass "
                        "--reset-scale-factor"));
  EXPECT_EQ(ReadFileBytes(Path("scaled.hdr")), header);

  ASSERT_EQ(Run({"set", "scaled.img", "samples=3", "--reset-scale-factor"}).status, 0);
  const nlohmann::json json = Header("scaled.img");
  EXPECT_EQ(json["samples"], 3);
  // The factor becomes 1 only because the option asked for it: the samples change alone was
  // refused above.
  EXPECT_EQ(json["reflectance_scale_factor"], 1.0);
}

// The advice for a header named vegSpec.sli.hdr works: the header's own
// path finds the header itself.
TEST_F(ToolSetTest, AHeaderNamedAfterTheWholeFileIsChangedThroughItsOwnPath) {
  LibraryContents contents;
  contents.spectra = {{1, 2}, {3, 4}};
  contents.names = {"a", "b"};
  WriteLibrary("vegSpec", contents, /*whole_name_header=*/true);
  // The argument is the header's path, not the path of the data file, and Header() below reads it
  // back by the same path.
  ASSERT_EQ(Run({"set", "vegSpec.sli.hdr", "spectra names=stressed,vital"}).status, 0);
  EXPECT_EQ(Header("vegSpec.sli.hdr")["spectra_names"],
            nlohmann::json::array({"stressed", "vital"}));
}

// A key given with the value a header without it reads (byte order 0) is
// still a change: the entry is added.
TEST_F(ToolSetTest, AKeyTheHeaderLacksIsAddedEvenWithTheValueItsAbsenceReads) {
  Write("plain.img", "");
  Write("plain.hdr", "ENVI\nsamples = 2\n");
  // Two cases in one call: byte order is absent from the header and samples already holds 2, so
  // the report has to sort them into changed and already so.
  const ToolRun run = Run({"set", "plain.img", "byte order=0", "samples=2"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "rewrote the header of plain.img: changed byte order; already so: samples\n");
  EXPECT_THAT(ReadFileBytes(Path("plain.hdr")), HasSubstr("\nbyte order = 0\n"));
}

TEST_F(ToolSetTest, AManagedKeyTheHeaderLacksIsAddedAfterTheManagedEntries) {
  Write("plain.img", "");
  Write("plain.hdr", "ENVI\nsamples = 2\nlines = 1\nsensor type = Unknown\n");
  const ToolRun run = Run({"set", "plain.img", "byte order=1", "interleave=bip", "samples=2"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "rewrote the header of plain.img: changed byte order, interleave; already so: "
            "samples\n");
  // The whole file is compared to fix the writer's layout. Managed entries come first in the
  // writer's own order, so interleave precedes byte order although the command gave them the other
  // way round. Entries with default values, such as classes = 0, are written too, and the
  // unmanaged sensor type follows at the end.
  EXPECT_EQ(ReadFileBytes(Path("plain.hdr")),
            "ENVI\nsamples = 2\nlines =   1\ninterleave = bip\nbyte order = 1\n"
            "wavelength units = \nreflectance scale factor = 1.\nclasses = 0\n"
            "sensor type = Unknown\n");
}

TEST_F(ToolSetTest, DryRunPrintsAUnifiedDiffAndWritesNothing) {
  const std::string before = ReadFileBytes(Path("scene.hdr"));
  const ToolRun run = Run({"set", "scene.img", "byte order=1", "--dry-run"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Checked before the real run below, which has to start from the same header as the dry run.
  EXPECT_EQ(ReadFileBytes(Path("scene.hdr")), before);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "--- scene.hdr");
  EXPECT_EQ(lines[1], "+++ scene.hdr (after set)");
  // MatchesRegex has to match the whole line, so nothing may follow the closing @@.
  EXPECT_THAT(lines[2], ::testing::MatchesRegex("@@ -[0-9]+,[0-9]+ \\+[0-9]+,[0-9]+ @@"));
  EXPECT_THAT(lines, ::testing::Contains("-byte order = 0"));
  EXPECT_THAT(lines, ::testing::Contains("+byte order = 1"));
  // The diff is what the rewrite then does: applying it gives the new header.
  ASSERT_EQ(Run({"set", "scene.img", "byte order=1"}).status, 0);
  const std::vector<std::string> after = Lines(ReadFileBytes(Path("scene.hdr")));
  std::vector<std::string> patched;
  // The loop below is a small patch program: it copies old lines up to each hunk, then keeps,
  // skips or adds lines by their first character. If the diff is complete, the result equals the
  // rewritten header.
  const std::vector<std::string> old_lines = Lines(before);
  std::size_t next = 0;  // the next old line not yet taken
  // Starts at 2 to pass over the two lines that name the files.
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("@@", 0) == 0) {
      // For `@@ -12,7 +12,7 @@`, substr(4) leaves `12,7 ...` and stoul stops at the comma, giving
      // 12. Diff lines count from 1, so the hunk starts at index 11.
      const std::size_t start = std::stoul(line.substr(4)) - 1;
      while (next < start) patched.push_back(old_lines[next++]);
    } else if (line[0] == ' ') {
      patched.push_back(old_lines[next++]);
    } else if (line[0] == '-') {
      // A removed line is taken from the old text but not copied.
      ++next;
    } else {
      // An added line uses up no old line, so `next` stays where it is.
      patched.push_back(line.substr(1));
    }
  }
  while (next < old_lines.size()) patched.push_back(old_lines[next++]);
  EXPECT_EQ(patched, after);
}

TEST_F(ToolSetTest, SetsRunAtOnceOnOneHeaderAllKeepTheirChanges) {
  // Each process sets a different key, so no change may overwrite another. If a process rewrote
  // the header from a copy read before another one finished, that other key would be missing at
  // the end.
  const std::vector<std::vector<std::string>> assignments = {
      {"description=first"},
      {"file type=ENVI Classification"},
      {"interleave=bip"},
      {"byte order=1"},
      {"wavelength units=Nanometers"},
      {"band names=a,b,c"},
      {"wavelength=1,2,3"},
      {"classes=4"},
      {"class names=w,x,y,z"},
      {"class lookup=0,0,0"},
  };
  std::vector<pid_t> children;
  for (const auto& assignment : assignments) {
    std::vector<std::string> args = {VARNHOLT_TOOL, "set", Path("scene.img")};
    args.insert(args.end(), assignment.begin(), assignment.end());
    // All children are started before the first wait, which lets their runs overlap.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::vector<char*> argv;
      // argv only points into the strings of `args`, so that vector must stay alive and unchanged
      // until execv. The list has to end with a null pointer.
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      const int null = open("/dev/null", O_WRONLY);
      // Only standard output is silenced; error messages still reach the test's own output.
      dup2(null, STDOUT_FILENO);
      execv(argv[0], argv.data());
      // Reached only if execv failed. _exit leaves out the exit handlers and the buffered output
      // inherited from the test process, and 127 makes the parent's check fail.
      _exit(127);
    }
    children.push_back(child);
  }
  // All children have to finish before the header is read, or a change still on its way would look
  // lost.
  for (const pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit code, so WIFEXITED is tested first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const nlohmann::json json = Header("scene.img");
  EXPECT_EQ(json["description"], "first");
  EXPECT_EQ(json["file_type"], "ENVI Classification");
  EXPECT_EQ(json["interleave"], "bip");
  EXPECT_EQ(json["byte_order"], 1);
  EXPECT_EQ(json["wavelength_units"], "Nanometers");
  EXPECT_EQ(json["band_names"], nlohmann::json::array({"a", "b", "c"}));
  EXPECT_EQ(json["wavelength"], nlohmann::json::array({1.0, 2.0, 3.0}));
  EXPECT_EQ(json["classes"], 4);
  EXPECT_EQ(json["class_names"], nlohmann::json::array({"w", "x", "y", "z"}));
  EXPECT_EQ(json["class_lookup"], nlohmann::json::array({0, 0, 0}));
}

TEST_F(ToolSetTest, ANewTextTakesTheHeadersOwnEncodingWhenItFits) {
  Write("latin.img", "");
  // The single byte E9 is an e with an acute accent in Latin-1 and is not valid UTF-8 here, which
  // marks the header as Latin-1. A hex escape runs on over hex digits, so the character after it
  // matters: the closing brace ends it.
  Write("latin.hdr", "ENVI\ndescription = {caf\xE9}\nsamples = 1\n");
  // The argument arrives as UTF-8, C2 B5 for the micro sign. Latin-1 has that sign as the single
  // byte B5, so it fits the header.
  ASSERT_EQ(Run({"set", "latin.img", "wavelength units=\xC2\xB5m"}).status, 0);
  const std::string latin = ReadFileBytes(Path("latin.hdr"));
  EXPECT_THAT(latin, HasSubstr("caf\xE9}"));
  EXPECT_THAT(latin, HasSubstr("wavelength units = \xB5m\n"));  // Latin-1 still
  // The JSON output is UTF-8 whatever the encoding of the header.
  EXPECT_EQ(Header("latin.img")["wavelength_units"], "\xC2\xB5m");
  // A text Latin-1 cannot hold is written in UTF-8.
  ASSERT_EQ(Run({"set", "latin.img", "wavelength units=\xE2\x82\xAC"}).status, 0);
  // The euro sign has no place in Latin-1, so its three UTF-8 bytes are written.
  EXPECT_THAT(ReadFileBytes(Path("latin.hdr")), HasSubstr("wavelength units = \xE2\x82\xAC\n"));
  // A UTF-8 header stays UTF-8.
  Write("utf8.img", "");
  // C3 A9 is the same accented letter in valid UTF-8, so here the micro sign has to keep both of
  // its bytes.
  Write("utf8.hdr", "ENVI\ndescription = {caf\xC3\xA9}\n");
  ASSERT_EQ(Run({"set", "utf8.img", "wavelength units=\xC2\xB5m"}).status, 0);
  EXPECT_THAT(ReadFileBytes(Path("utf8.hdr")), HasSubstr("wavelength units = \xC2\xB5m\n"));
}

TEST_F(ToolSetTest, AFailedRewriteSaysWhy) {
  // With a second name on the same file, replacing the header under one name would leave the other
  // on the old content.
  fs::create_hard_link(Path("scene.hdr"), Path("second-name.hdr"));
  const std::string before = ReadFileBytes(Path("scene.hdr"));
  const ToolRun run = Run({"set", "scene.img", "byte order=1"});
  EXPECT_EQ(run.status, 1);
  // The full text is compared, so the message has to be one line with both the file and the
  // reason.
  EXPECT_EQ(run.err,
            "varnholt: cannot rewrite the ENVI header scene.hdr: the file has more than one hard "
            "link\n");
  EXPECT_EQ(ReadFileBytes(Path("scene.hdr")), before);
}

TEST_F(ToolSetTest, AMissingHeaderIsAFailedOperation) {
  Write("bare.img", "");
  const ToolRun run = Run({"set", "bare.img", "samples=1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("no ENVI header found beside bare.img"));
  // The command changes headers that exist and must not create one.
  EXPECT_FALSE(fs::exists(Path("bare.hdr")));
}

// Whether process `pid` keeps `path` open: seen twice, a little apart, as a
// writer waiting for the header's lock does (its reads close at once).
bool KeepsOpen(pid_t pid, const std::string& path) {
  // Looks through the process's descriptors in /proc, so this works on Linux only. Each entry
  // there is a symbolic link to the open file.
  const auto has_open = [&] {
    std::error_code error;
    // The links in /proc hold resolved paths, so the path is resolved too; a symbolic link in the
    // test directory's path would otherwise prevent a match.
    const fs::path target = fs::canonical(path, error);
    // The error_code forms end the loop instead of throwing when the process is gone or its
    // descriptor directory cannot be read.
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error);
         !error && it != fs::directory_iterator(); it.increment(error)) {
      // A separate error, so that a descriptor closed between the listing and the look at its link
      // does not end the search.
      std::error_code link_error;
      if (fs::read_symlink(it->path(), link_error) == target) return true;
    }
    return false;
  };
  if (!has_open()) return false;
  // A short read could be seen open once; only a descriptor found open again after the pause
  // counts as waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  return has_open();
}

// A change another writer makes between set's first read and its rewrite,
// while set waits for the lock, is judged by set: it is never rewritten by
// what the first read held.
TEST_F(ToolSetTest, ARewriteJudgesTheHeaderAsItIsUnderTheLock) {
  const std::string original = ReadFileBytes(Path("scene.hdr"));
  // `meanwhile` is the text another writer leaves and `refusal` the words expected in answer. The
  // second text replaces just the first line: the substring starts after the first newline, so the
  // entries stay intact.
  const struct {
    std::string meanwhile;
    std::string refusal;
  } cases[] = {
      {original + "reflectance scale factor = 10000\n",
       "declares reflectance scale factor = 10000, and a rewrite declares 1"},
      {"NOT ENVI\n" + original.substr(original.find('\n') + 1), "not an ENVI header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    // Puts the header back before the lock is taken, since the case before left its own text in
    // place.
    WriteFileBytes(Path("scene.hdr"), original);
    // Held by pointer so that reset() can release the lock in the middle of the loop.
    auto lock = std::make_unique<FileLock>();
    ASSERT_TRUE(FileLock::Acquire(Path("scene.hdr"), 1000, *lock).ok());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // O_TRUNC clears the message of the case before, which could otherwise satisfy the check for
      // this one.
      const int err = open(Path("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, STDERR_FILENO);
      execl(VARNHOLT_TOOL, VARNHOLT_TOOL, "set", Path("scene.img").c_str(), "samples=7",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Bounds the wait. If the child is never seen waiting, the test goes on after ten seconds and
    // leaves the verdict to the checks below.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!KeepsOpen(child, Path("scene.hdr")) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Rewritten in place, so that the file set waits to lock stays the header.
    WriteFileBytes(Path("scene.hdr"), c.meanwhile);
    // Released only after the new text is in place, so what set reads under the lock is the
    // changed header.
    lock.reset();
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_THAT(ReadFileBytes(Path("err.txt")), HasSubstr(c.refusal));
    // The other writer's text has to survive byte for byte, without samples=7.
    EXPECT_EQ(ReadFileBytes(Path("scene.hdr")), c.meanwhile);
  }
}

// check's verdict on the header as it would be written: an error it does
// not report now refuses the rewrite (exit 1, nothing written) unless
// --force; warnings are printed. A data file longer than the header says is
// read as the readers read it, so it is a warning only.
TEST_F(ToolSetTest, ARewriteThatCheckWouldRejectIsRefusedUnlessForced) {
  CopySample("surfaces.sli");
  CopySample("surfaces.hdr");
  const std::string original = ReadFileBytes(Path("surfaces.hdr"));
  // The data file holds 301 samples x 12 lines x 4 bytes = 14448 bytes. Asking for 302 samples
  // needs 48 bytes more than there are, which is an error.
  const std::string data_size =
      "surfaces.hdr: error: the data file surfaces.sli holds 14448 bytes; the header describes "
      "0 + 302 x 12 x 1 x 4 = 14496 bytes\n";
  // 300 samples need 14400 bytes, so the last 48 are left unread, which is a warning.
  const std::string longer_data =
      "surfaces.hdr: warning: the data file surfaces.sli holds 14448 bytes; the header "
      "describes 0 + 300 x 12 x 1 x 4 = 14400 bytes, and the bytes after them are not read\n";
  const std::string wavelength_count =
      "surfaces.hdr:15: warning: 'wavelength' has 3 items for 301 samples\n";
  // `err` is a part of stderr, or, when empty, means that stderr must be empty. `rewritten` tells
  // whether the header's bytes should differ afterwards.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
    bool rewritten;
  } cases[] = {
      {{"samples=302", "wavelength=1,2,3"}, 1, "is not rewritten: check would report", false},
      {{"samples=302", "--dry-run"}, 1, data_size, false},
      {{"samples=302", "wavelength=1,2,3", "--force"}, 0, data_size, true},
      {{"wavelength=1,2,3"}, 0, wavelength_count, true},
      {{"wavelength units=Micrometers"}, 0, "", true},
      {{"samples=300"}, 0, longer_data, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    // Each case starts from the sample's own header, so an accepted rewrite does not carry over to
    // the next.
    WriteFileBytes(Path("surfaces.hdr"), original);
    std::vector<std::string> args = {"set", "surfaces.sli"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = Run(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_THAT(run.err, HasSubstr(c.err));
    }
    EXPECT_EQ(ReadFileBytes(Path("surfaces.hdr")) != original, c.rewritten);
  }
  // An error the header has already does not stop another change.
  WriteFileBytes(Path("surfaces.hdr"), original);
  // Forces a header that already has the size error. The following change touches another key, so
  // check finds the same error before and after, and set neither stops nor prints it.
  ASSERT_EQ(Run({"set", "surfaces.sli", "samples=302", "--force"}).status, 0);
  const ToolRun again = Run({"set", "surfaces.sli", "wavelength units=Micrometers"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "");
}

// A set that changes no value leaves the header alone: its bytes, its time
// and its inode (a rewrite would have reflowed a long header's lists and
// dropped its comments).
TEST_F(ToolSetTest, ASetThatChangesNothingWritesNothing) {
  // Each pair is a data file and the arguments that follow it; the header's path is derived from
  // the data file's name below.
  std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"scene.img", {"samples=4", "interleave=bsq"}},
      {"scene.img", {"samples=4", "--dry-run"}},
      // Already so, though the scale factor would make a rewrite refused.
      {"scaled.img", {"samples=2"}},
  };
  Write("scaled.img", "");
  // The note and the scale factor would both suffer in a rewrite, so this header shows that set
  // compares the values before it judges whether a rewrite is allowed.
  Write("scaled.hdr", "ENVI\nsamples = 2\n; note\nreflectance scale factor = 10000\n");
  if (!CorpusDir().empty()) {
    const fs::path usgs = CorpusDir() / "pycoal";
    fs::copy_file(usgs / "s06av95a_envi.hdr", Path("usgs.hdr"));
    fs::copy_file(usgs / "s06av95a_envi.sli", Path("usgs.sli"));
    // A copied file takes over the permissions of its source, which may be read-only in the
    // corpus.
    fs::permissions(Path("usgs.hdr"), fs::perms::owner_write, fs::perm_options::add);
    cases.push_back({"usgs.sli", {"samples=224", "file type=ENVI Spectral Library"}});
  } else {
    std::cout << "corpus not found: the long USGS header is not tried\n";
  }
  for (const auto& [data, args] : cases) {
    SCOPED_TRACE(data + " " + args.front());
    // replace_extension works on a temporary path, so `data` keeps its own extension for the
    // command.
    const std::string header = Path(fs::path(data).replace_extension(".hdr").string());
    const std::string before = ReadFileBytes(header);
    struct stat old_stat {};
    ASSERT_EQ(stat(header.c_str(), &old_stat), 0);
    std::vector<std::string> command = {"set", data};
    command.insert(command.end(), args.begin(), args.end());
    const ToolRun run = Run(command);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "nothing changed: the header of " + data +
                           " already holds these values and is left as it was\n");
    struct stat new_stat {};
    ASSERT_EQ(stat(header.c_str(), &new_stat), 0);
    EXPECT_EQ(ReadFileBytes(header), before);
    // A new inode would mean that the file was replaced by another with the same content.
    EXPECT_EQ(new_stat.st_ino, old_stat.st_ino);
    EXPECT_EQ(new_stat.st_mtim.tv_sec, old_stat.st_mtim.tv_sec);
    // Writing the same bytes in place keeps the inode but moves the time. The whole seconds could
    // still agree because the file was made moments ago, so the nanoseconds are compared too.
    EXPECT_EQ(new_stat.st_mtim.tv_nsec, old_stat.st_mtim.tv_nsec);
  }
}

// Comment lines go with the other entries, in their order; other lines
// without "=" are dropped, as ever.
TEST_F(ToolSetTest, CommentLinesAreKeptAmongTheOtherEntries) {
  // Four bytes fit the header before and after the change, 2 x 2 and then 1 x 4 samples of one
  // byte, so the data size gives no reason to refuse.
  Write("noted.img", std::string(4, '\0'));
  Write("noted.hdr",
        "ENVI\n; made by hand\nsamples = 2\nlines = 2\nbands = 1\nheader offset = 0\n"
        "data type = 1\nbyte order = 0\n; the map\nmap info = {x}\n\nstray text\n");
  ASSERT_EQ(Run({"set", "noted.img", "samples=1", "lines=4"}).status, 0);
  // `header offset` stays between the two comments, as it was among the entries that are passed
  // through. The blank line and the stray text are gone.
  EXPECT_EQ(ReadFileBytes(Path("noted.hdr")),
            "ENVI\nsamples = 1\nlines =   4\nbands =   1\ndata type = 1\nbyte order = 0\n"
            "wavelength units = \nreflectance scale factor = 1.\nclasses = 0\n"
            "; made by hand\nheader offset = 0\n; the map\nmap info = {x}\n");
}

}  // namespace
}  // namespace varnholt::test
