#include "platform/replacement_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/ascii_case.h"
#include "platform/atomic_file.h"
#include "platform/path.h"

namespace varnholt {
namespace {

constexpr char kPrefix[] = ".varnholt-journal-";
constexpr std::size_t kHashDigits = 16;
constexpr std::size_t kMaxTemporaries = 4;
constexpr char kFirstLine[] = "varnholt replacement journal";

// FNV-1a: short, stable names; a collision only makes two libraries of one
// directory wait for each other (the key is recorded and compared).
std::string KeyHash(const std::string& key) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : key) hash = (hash ^ c) * 0x100000001b3ULL;
  char text[kHashDigits + 1];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// File names may hold any byte but '/' and NUL; the journal's fields are
// separated by blanks and lines.
std::string Escaped(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c <= ' ' || c == '%' || c == 0x7f) {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Unescaped(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '%' && i + 2 < field.size() && IsAsciiHexDigit(field[i + 1]) &&
        IsAsciiHexDigit(field[i + 2])) {
      out += static_cast<char>(std::strtol(field.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += field[i];
    }
  }
  return out;
}

// A name of the journal's directory: "." and ".." and names with '/' are
// none, so a journal can only ever name files beside it.
bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool ReadAll(int fd, std::string& text) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > (1u << 20)) return false;  // no journal is this long
  }
}

// Parses a journal's text; false when it is not one (or names a file
// outside its directory). An unfinished last line leaves it unsealed.
bool Parse(const std::string& text, JournalRecord& record) {
  const std::string start = std::string(kFirstLine) + "\nkey ";
  const std::size_t key_end = text.find('\n', start.size());
  if (key_end == std::string::npos) {
    // Killed as it began: no key yet, and no temporary file but its own.
    const std::size_t shown = std::min(text.size(), start.size());
    return text.compare(0, shown, start, 0, shown) == 0;
  }
  if (text.compare(0, start.size(), start) != 0) return false;
  record.key = Unescaped(text.substr(start.size(), key_end - start.size()));
  if (!PlainName(record.key)) return false;
  std::istringstream lines(text.substr(key_end + 1));
  std::string line;
  std::vector<JournalRename> renames;
  std::vector<std::string> removals;
  while (std::getline(lines, line)) {
    if (lines.eof()) break;  // no line feed: written in part
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "sealed") {
      record.sealed = true;
      record.renames = std::move(renames);
      record.removals = std::move(removals);
      return true;
    }
    std::string first;
    fields >> first;
    if (kind == "rename") {
      JournalRename rename;
      std::string target;
      unsigned long long device = 0, inode = 0;
      long long size = 0;
      if (!(fields >> target >> device >> inode >> size)) return true;
      rename.temporary = Unescaped(first);
      rename.target = Unescaped(target);
      rename.device = static_cast<dev_t>(device);
      rename.inode = static_cast<ino_t>(inode);
      rename.size = static_cast<off_t>(size);
      if (!PlainName(rename.temporary) || !PlainName(rename.target)) return false;
      renames.push_back(std::move(rename));
    } else if (kind == "remove") {
      removals.push_back(Unescaped(first));
      if (!PlainName(removals.back())) return false;
    }
  }
  return true;
}

bool SameFile(const std::string& path, int fd) {
  struct stat by_path {
  }, by_fd{};
  return ::lstat(path.c_str(), &by_path) == 0 && ::fstat(fd, &by_fd) == 0 &&
         by_path.st_dev == by_fd.st_dev && by_path.st_ino == by_fd.st_ino;
}

// Removes the temporary files named after the journal at `path`.
void RemoveTemporaries(const std::string& path) {
  for (std::size_t i = 0; i < kMaxTemporaries; ++i) {
    const std::string temporary = path + "." + std::to_string(i);
    struct stat status {};
    if (::lstat(temporary.c_str(), &status) == 0 && S_ISREG(status.st_mode))
      ::unlink(temporary.c_str());
  }
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

Status LastError() {
  return Status::FromErrno(errno != 0 ? errno : EIO);
}

// An exclusive lock on the journal, waited for a moment only: `check` holds
// a shared one for an instant while it reads, a live writer for its whole
// run. False with errno EWOULDBLOCK when it stays held.
bool LockBriefly(int fd) {
  for (int attempt = 0;; ++attempt) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if ((errno != EWOULDBLOCK && errno != EINTR) || attempt == 20) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

std::string ReplacementJournal::PathFor(const std::string& directory, const std::string& key) {
  return directory + kPrefix + KeyHash(key);
}

std::string ReplacementJournal::TemporaryPath(std::size_t index) const {
  return path_ + "." + std::to_string(index < kMaxTemporaries ? index : kMaxTemporaries - 1);
}

Status ResolveJournal(const std::string& directory, const std::string& key,
                      Resolution& resolution) {
  resolution = Resolution::kNone;
  const std::string path = ReplacementJournal::PathFor(directory, key);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Status::Ok() : Status::FromErrno(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) return LastError();
  // Only the caller's own journal is acted on: another user's could name
  // files of his to put in place of the caller's.
  if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
    return Status::Fail(Reason::kInterrupted);
  if (!LockBriefly(fd)) return errno == EWOULDBLOCK ? Status::Fail(Reason::kBusy) : LastError();
  if (!SameFile(path, fd)) return Status::Ok();  // its writer finished meanwhile
  std::string text;
  JournalRecord record;
  if (!ReadAll(fd, text)) return LastError();
  if (!Parse(text, record) || (!record.key.empty() && record.key != key))
    return Status::Fail(Reason::kInterrupted);

  if (!record.sealed) {
    RemoveTemporaries(path);
    ::unlink(path.c_str());
    resolution = Resolution::kRolledBack;
    return Status::Ok();
  }
  // Every temporary file still there must be the one recorded before any is
  // renamed: a file put in its place by someone else is not published.
  std::vector<const JournalRename*> pending;
  for (const JournalRename& rename : record.renames) {
    struct stat temporary {};
    if (::lstat((directory + rename.temporary).c_str(), &temporary) != 0) {
      if (errno == ENOENT) continue;  // renamed already
      return LastError();
    }
    if (!S_ISREG(temporary.st_mode) || temporary.st_dev != rename.device ||
        temporary.st_ino != rename.inode || temporary.st_size != rename.size) {
      return Status::Fail(Reason::kInterrupted);
    }
    pending.push_back(&rename);
  }
  for (const JournalRename* rename : pending) {
    if (::rename((directory + rename->temporary).c_str(), (directory + rename->target).c_str()) !=
        0)
      return LastError();
  }
  for (const std::string& name : record.removals) ::unlink((directory + name).c_str());
  SyncDirectory(OpenableDirectory(directory));
  ::unlink(path.c_str());
  resolution = Resolution::kCompleted;
  return Status::Ok();
}

Status ReplacementJournal::Begin(const std::string& directory, const std::string& key,
                                 Resolution& resolved) {
  if (Status status = ResolveJournal(directory, key, resolved); !status) return status;
  directory_ = directory;
  path_ = PathFor(directory, key);
  fd_ =
      ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd_ < 0) {
    const int error = errno;
    path_.clear();
    return error == EEXIST ? Status::Fail(Reason::kBusy) : Status::FromErrno(error);
  }
  // A resolver may have taken the new, still empty journal for a dead one
  // between its creation and the lock: then it is not ours any more.
  if (!LockBriefly(fd_) || !SameFile(path_, fd_)) {
    ::close(fd_);
    fd_ = -1;
    path_.clear();
    return Status::Fail(Reason::kBusy);
  }
  // Temporary files of a run that crashed before its journal reached the
  // disk carry this journal's names; they are nobody's now.
  RemoveTemporaries(path_);
  const std::string text = std::string(kFirstLine) + "\nkey " + Escaped(key) + "\n";
  if (!WriteAll(fd_, text)) return LastError();
  return Status::Ok();
}

Status ReplacementJournal::Seal(std::vector<JournalRename> renames,
                                const std::vector<std::string>& removals, bool sync) {
  std::string text;
  for (const JournalRename& rename : renames) {
    text += "rename " + Escaped(rename.temporary) + " " + Escaped(rename.target) + " " +
            std::to_string(static_cast<unsigned long long>(rename.device)) + " " +
            std::to_string(static_cast<unsigned long long>(rename.inode)) + " " +
            std::to_string(static_cast<long long>(rename.size)) + "\n";
  }
  for (const std::string& name : removals) text += "remove " + Escaped(name) + "\n";
  text += "sealed\n";
  if (!WriteAll(fd_, text)) return LastError();
  if (sync && ::fsync(fd_) != 0) return LastError();
  if (sync) SyncDirectory(OpenableDirectory(directory_));
  sealed_ = true;
  return Status::Ok();
}

void ReplacementJournal::Finish(bool sync) {
  if (sync) SyncDirectory(OpenableDirectory(directory_));
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

ReplacementJournal::~ReplacementJournal() {
  if (fd_ < 0) return;
  if (!(sealed_ && keep_) && SameFile(path_, fd_)) {
    RemoveTemporaries(path_);
    ::unlink(path_.c_str());
  }
  ::close(fd_);
}

std::vector<JournalRecord> FindJournals(const std::string& directory,
                                        const std::vector<std::string>& names) {
  std::vector<JournalRecord> found;
  const std::string prefix = kPrefix;
  for (const std::string& name : names) {
    if (name.size() != prefix.size() + kHashDigits || name.rfind(prefix, 0) != 0) continue;
    JournalRecord record;
    record.path = directory + name;
    const int fd = ::open(record.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat status {};
    std::string text;
    const bool read = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ReadAll(fd, text);
    // A shared lock is refused while the writer holds its own.
    record.in_progress = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    if (read && Parse(text, record)) found.push_back(std::move(record));
  }
  return found;
}

}  // namespace varnholt
