#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "header/number_forms.h"
#include "platform/atomic_file.h"
#include "status_printing.h"
#include "test_support.h"
#include "varnholt/image_header_info.h"

namespace varnholt::test {
namespace {

std::string Describe(const std::vector<std::string>& list) {
  std::string out = std::to_string(list.size()) + " items";
  if (!list.empty()) out += ", first \"" + list.front() + "\", last \"" + list.back() + "\"";
  return out;
}
std::string Describe(const std::vector<std::uint8_t>& list) {
  std::vector<std::string> texts;
  for (std::uint8_t value : list) texts.push_back(std::to_string(value));
  return Describe(texts);
}

// The fields in which two reads differ, ignoring the scale factor (every save
// writes 1) and comparing doubles at the ten digits a header holds.
std::string RecordDifferences(const ST_ImageHeaderInfo& a, const ST_ImageHeaderInfo& b) {
  std::ostringstream out;
  auto scalar = [&](const char* name, const auto& x, const auto& y) {
    if (!(x == y)) out << name << ": \"" << x << "\" vs \"" << y << "\"\n";
  };
  auto list = [&](const char* name, const auto& x, const auto& y) {
    if (!(x == y)) out << name << ": " << Describe(x) << " vs " << Describe(y) << "\n";
  };
  scalar("image_file", a.image_file, b.image_file);
  scalar("description", a.description, b.description);
  scalar("samples", a.samples, b.samples);
  scalar("lines", a.lines, b.lines);
  scalar("bands", a.bands, b.bands);
  scalar("file_type", a.file_type, b.file_type);
  scalar("data_type", a.data_type, b.data_type);
  scalar("interleave", a.interleave, b.interleave);
  scalar("byte_order", int{a.byte_order}, int{b.byte_order});
  scalar("classes", a.classes, b.classes);
  scalar("wavelength_units", a.wavelength_units, b.wavelength_units);
  list("band_names", a.band_names, b.band_names);
  list("spectra_names", a.spectra_names, b.spectra_names);
  std::vector<std::string> wa, wb;
  for (double w : a.wavelength) wa.push_back(GeneralForm(w));
  for (double w : b.wavelength) wb.push_back(GeneralForm(w));
  list("wavelength", wa, wb);
  list("class_names", a.class_names, b.class_names);
  list("class_lookup", a.class_lookup, b.class_lookup);
  return out.str();
}

using WriterReliability = TempDirTest;

TEST_F(WriterReliability, EveryCorpusHeaderSurvivesARoundTrip) {
  VARNHOLT_REQUIRE_CORPUS();
  const std::vector<fs::path> headers = CorpusHeaders();
  ASSERT_FALSE(headers.empty());
  int index = 0;
  for (const fs::path& original : headers) {
    const std::string name = fs::relative(original, CorpusDir()).string();
    SCOPED_TRACE(name);
    const fs::path dir = dir_ / std::to_string(index++);
    fs::create_directories(dir);
    const std::string copy = (dir / original.filename()).string();
    fs::copy_file(original, copy);
    // The corpus is read-only, and so is a copy that keeps its mode: the
    // writer would rightly refuse it to anyone but root.
    fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
    // A header given as the data path finds itself, whatever its data file
    // is called (a.sli.hdr belongs to a.sli, which would look for a.hdr).
    CImageHeaderInfo before;
    ASSERT_TRUE(before.ReadImageHeaderInfo(copy.c_str()));
    CImageHeaderInfo saved = before;
    // The ESRI header among them is no ENVI header: it is not rewritten.
    if (name == "gdal/gdrivers_data/int16_rat.hdr") {
      EXPECT_FALSE(saved.SaveENVIHeader());
      EXPECT_TRUE(ReadFileBytes(copy) == ReadFileBytes(original.string()));
      continue;
    }
    ASSERT_TRUE(saved.SaveENVIHeader());
    const std::string first_save = ReadFileBytes(copy);

    CImageHeaderInfo after;
    ASSERT_TRUE(after.ReadImageHeaderInfo(copy.c_str()));
    EXPECT_EQ(RecordDifferences(before.info, after.info), "");
    ASSERT_TRUE(after.SaveENVIHeader());
    EXPECT_EQ(ReadFileBytes(copy), first_save);
  }
}

// A header big enough that writing it takes a while: many thousands of band
// names on one line.
std::string LargeHeader(const char* name_prefix) {
  std::string header = "ENVI\nsamples = 1\nlines = 1\nbands = 60000\nband names = {\n";
  for (int i = 1; i <= 60000; ++i) {
    if (i > 1) header += ", ";
    header += name_prefix + std::to_string(i);
  }
  return header + "}\nmap info = {UTM, 1.0, 1.0}\n";
}

void NewRecord(CImageHeaderInfo& header) {
  header.info.band_names.clear();
  for (int i = 1; i <= 60000; ++i)
    header.info.band_names.push_back("New band " + std::to_string(i));
}

TEST_F(WriterReliability, KilledWriterLeavesTheOldHeaderOrTheNewOne) {
  const std::string old_header = LargeHeader("Old band ");
  const std::string data = Write("scene.img", "data");
  const std::string header_path = Path("scene.hdr");

  // The new header, and how long one save takes, from a save run to the end.
  WriteFileBytes(header_path, old_header);
  CImageHeaderInfo reference;
  ASSERT_TRUE(reference.ReadImageHeaderInfo(data.c_str()));
  NewRecord(reference);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(reference.SaveENVIHeader());
  const auto save_time = std::chrono::steady_clock::now() - start;
  const std::string new_header = ReadFileBytes(header_path);
  ASSERT_NE(new_header, old_header);

  // Under the address sanitizer a save takes about a second (GDAL's line
  // reader grows its buffer in small steps, each a copy there), so fewer
  // kill points keep the test within seconds.
  constexpr int kRuns = kAddressSanitizer ? 12 : 40;
  int old_seen = 0;
  int new_seen = 0;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE(run);
    WriteFileBytes(header_path, old_header);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      CImageHeaderInfo writer = reference;
      const char go = 'g';
      if (::write(ready[1], &go, 1) != 1) ::_exit(2);
      ::_exit(writer.SaveENVIHeader() ? 0 : 1);
    }
    ::close(ready[1]);
    char go = 0;
    ASSERT_EQ(::read(ready[0], &go, 1), 1);
    ::close(ready[0]);
    // Kill points spread from the start of the save to well past the time
    // it takes in this process; in the child, every page it touches first
    // is copied, which makes it slower.
    std::this_thread::sleep_for(save_time * run * 4 / kRuns);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string found = ReadFileBytes(header_path);
    if (found == old_header) {
      ++old_seen;
    } else {
      ++new_seen;
      ASSERT_EQ(found, new_header) << "the header is neither the old one nor the new one";
    }
  }
  RecordProperty(
      "save_microseconds",
      static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(save_time).count()));
  RecordProperty("old_seen", old_seen);
  RecordProperty("new_seen", new_seen);
  // A temporary file left by a killed writer never passes for the header.
  CImageHeaderInfo after;
  EXPECT_TRUE(after.ReadImageHeaderInfo(data.c_str()));
}

// Runs `attempt` in a child process and returns its exit status: 0 when the
// save returned false, 1 when it returned true, 2 when the child could not be
// set up. `prepare` runs in the child first.
template <typename Prepare>
int SaveInChild(const std::string& data_path, Prepare prepare) {
  const pid_t child = ::fork();
  if (child < 0) return 2;
  if (child == 0) {
    if (!prepare()) ::_exit(2);
    CImageHeaderInfo header;
    header.info.image_file = data_path;
    NewRecord(header);
    ::_exit(header.SaveENVIHeader() ? 1 : 0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 2;
  return WEXITSTATUS(status);
}

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(WriterReliability, ReadOnlyDirectoryFailsAndKeepsTheHeader) {
  const std::string old_header = LargeHeader("Old band ");
  const std::string data = Write("scene.img", "data");
  Write("scene.hdr", old_header);
  // Root writes into any directory; the attempt is made as an unprivileged
  // user instead, on a header of his own that only the directory protects.
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(::chown(Path("scene.hdr").c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  const int result = SaveInChild(data, [as_root] {
    if (!as_root) return true;
    return ::setgid(65534) == 0 && ::setuid(65534) == 0 && ::geteuid() != 0;
  });
  ::chmod(dir_.c_str(), 0755);
  if (result == 2) GTEST_SKIP() << "could not drop root privileges for the attempt";
  EXPECT_EQ(result, 0) << "SaveENVIHeader reported success";
  EXPECT_TRUE(ReadFileBytes(Path("scene.hdr")) == old_header) << "the header was changed";
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"scene.hdr", "scene.img"}));
}

TEST_F(WriterReliability, FullDiskFailsAndKeepsTheHeader) {
  // The file-size limit stands in for a full disk: a write past it fails
  // with EFBIG, as one on a full disk fails with ENOSPC.
  const std::string old_header = LargeHeader("Old band ");
  const std::string data = Write("scene.img", "data");
  Write("scene.hdr", old_header);
  const int result = SaveInChild(data, [] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16384, 16384};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  });
  if (result == 2) GTEST_SKIP() << "could not limit the file size in a child process";
  EXPECT_EQ(result, 0) << "SaveENVIHeader reported success";
  EXPECT_TRUE(ReadFileBytes(Path("scene.hdr")) == old_header) << "the header was changed";
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"scene.hdr", "scene.img"}));
}

// New files (a spectral library and its header) go through the same
// temporary file and rename, and an existing file is never overwritten
// unless the caller asks for it.
TEST_F(WriterReliability, NewFileIsCreatedWholeAndOverwritesOnlyWhenAsked) {
  const std::string path = Path("lib.sli");
  Status status;
  const mode_t old_mask = ::umask(027);
  std::unique_ptr<AtomicFile> file = AtomicFile::Create(path, ExistingFile::kRefuse, status);
  ::umask(old_mask);
  ASSERT_NE(file, nullptr) << StatusText(status);
  file->Write("first");
  EXPECT_FALSE(fs::exists(path)) << "visible before the commit";
  ASSERT_TRUE(file->Commit(FileSync::kSkip)) << StatusText(file->status());
  EXPECT_EQ(ReadFileBytes(path), "first");
  struct stat created {};
  ASSERT_EQ(::stat(path.c_str(), &created), 0);
  EXPECT_EQ(created.st_mode & 07777, 0640u);  // 0666 less the umask, as open would make it

  EXPECT_EQ(AtomicFile::Create(path, ExistingFile::kRefuse, status), nullptr);
  EXPECT_EQ(status.reason, Reason::kAlreadyExists);

  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  file = AtomicFile::Create(path, ExistingFile::kReplace, status);
  ASSERT_NE(file, nullptr) << StatusText(status);
  file->Write("second");
  ASSERT_TRUE(file->Commit(FileSync::kSync));
  EXPECT_EQ(ReadFileBytes(path), "second");
  ASSERT_EQ(::stat(path.c_str(), &created), 0);
  EXPECT_EQ(created.st_mode & 07777, 0600u);  // a replacement keeps the old mode

  // A name taken by someone else during the write stays theirs.
  const std::string other = Path("lib.hdr");
  file = AtomicFile::Create(other, ExistingFile::kRefuse, status);
  ASSERT_NE(file, nullptr);
  file->Write("ours");
  WriteFileBytes(other, "theirs");
  EXPECT_FALSE(file->Commit(FileSync::kSkip));
  EXPECT_EQ(file->status().reason, Reason::kAlreadyExists);
  EXPECT_EQ(ReadFileBytes(other), "theirs");

  // Abandoned: nothing appears, nothing is left.
  file = AtomicFile::Create(Path("never"), ExistingFile::kRefuse, status);
  ASSERT_NE(file, nullptr);
  file->Write("x");
  file.reset();
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"lib.hdr", "lib.sli"}));

  EXPECT_EQ(AtomicFile::Create(Path("missing/lib.sli"), ExistingFile::kRefuse, status), nullptr);
  EXPECT_EQ(status.reason, Reason::kNoDataFile);
}

}  // namespace
}  // namespace varnholt::test
