// Temporary files of atomic writes: a killed writer's are removed by the next
// write in the directory, and nothing else is.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/atomic_file.h"
#include "platform/temporary_file.h"
#include "test_support.h"

namespace {

using varnholt::test::ReadFileBytes;
using varnholt::test::TempDirTest;
namespace fs = std::filesystem;

class TemporaryFiles : public TempDirTest {};

TEST_F(TemporaryFiles, OnlyAnAbandonedTemporaryOfTheCallersIsRemoved) {
  const std::string abandoned = Write(".varnholt-aB3xYz", "left by a killed writer");
  // A writer still at work holds its file's lock, through its own open file.
  const std::string held = Write(".varnholt-Held01", "being written");
  const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  // Names of other shapes, and files that are not regular, are not ours.
  const std::string journal_part = Write(".varnholt-journal-0123456789abcdef.0", "journal's");
  const std::string longer = Write(".varnholt-abcdefg", "seven letters");
  const std::string user_file = Write("varnholt-abcdef", "not hidden");
  const std::string fifo = Path(".varnholt-fifo01");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string target = Write("target", "a link's target");
  const std::string link = Path(".varnholt-link01");
  fs::create_symlink(target, link);

  varnholt::RemoveAbandonedTemporaryFiles(dir_.string() + "/");

  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_EQ(ReadFileBytes(held), "being written");
  ::close(holder);
  for (const std::string& kept : {journal_part, longer, user_file, target}) {
    EXPECT_TRUE(fs::exists(kept)) << kept;
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(target), "a link's target");
}

TEST_F(TemporaryFiles, AWriteInProgressKeepsItsTemporaryFromAnotherWritersSweep) {
  varnholt::Status status;
  const std::string path = Path("out.txt");
  auto first = varnholt::AtomicFile::Create(path, varnholt::ExistingFile::kRefuse, status);
  ASSERT_NE(first, nullptr);
  first->Write("first");
  // A second write in the same directory sweeps it, and must leave the
  // first writer's temporary file alone.
  auto second =
      varnholt::AtomicFile::Create(Path("other.txt"), varnholt::ExistingFile::kRefuse, status);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(fs::exists(first->temporary_path()));
  ASSERT_TRUE(first->Commit(varnholt::FileSync::kSkip)) << varnholt::StatusText(first->status());
  ASSERT_TRUE(second->Commit(varnholt::FileSync::kSkip));
  EXPECT_EQ(ReadFileBytes(path), "first");
}

}  // namespace
