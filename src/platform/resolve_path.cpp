/*
 * Resolves a path one name at a time. A queue holds the names still to visit and `current` the
 * resolved part before them. Each name but ".." is checked with lstat, and a link's target goes
 * back to the front of the queue, so its names are resolved before the rest. A successful walk
 * ends when the queue is empty, or early at a missing last name.
 */
#include "platform/resolve_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

namespace varnholt {
namespace {

// As many links as the kernel follows in one lookup before ELOOP.
constexpr int kMaxLinks = 40;

// The names of `path` in order, without empty ones and ".".
void PushNames(std::string_view path, std::deque<std::string>& names) {
  // Collected first and inserted as one block, since pushing each name to the front would reverse
  // their order.
  std::vector<std::string> found;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    std::string_view name = path.substr(at, end - at);
    if (!name.empty() && name != ".") found.emplace_back(name);
    at = end + 1;
  }
  names.insert(names.begin(), found.begin(), found.end());
}

std::string Joined(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

Status Missing(int error) {
  return Status::Fail(Reason::kNoDataFile, error);
}

}  // namespace

Status ResolvePathForWriting(const std::string& path, ResolvedPath& resolved) {
  if (path.empty()) return Missing(ENOENT);
  std::string current = "/";
  if (path.front() != '/') {
    // getcwd gives the working directory without links.
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    if (cwd == nullptr) return Status::FromErrno(errno);
    current = cwd.get();
  }
  std::deque<std::string> names;
  PushNames(path, names);
  int links = 0;
  while (!names.empty()) {
    const std::string name = std::move(names.front());
    names.pop_front();
    if (name == "..") {
      // `current` holds no link, so its parent is found by its text.
      const std::size_t slash = current.find_last_of('/');
      // "/a/b" becomes "/a", "/a" becomes "/", and "/" stays as it is.
      current = slash == 0 ? "/" : current.substr(0, slash);
      continue;
    }
    const std::string candidate = Joined(current, name);
    struct stat status {};
    if (::lstat(candidate.c_str(), &status) != 0) {
      const int error = errno;
      // A dangling link can end here too: the result is then the missing target, not the link.
      if (error == ENOENT && names.empty()) {
        resolved = {candidate, false};
        return Status::Ok();
      }
      if (error == ENOENT || error == ENOTDIR) return Missing(error);
      return Status::FromErrno(error);
    }
    if (S_ISLNK(status.st_mode)) {
      // 40 links pass and the 41st fails, which also ends a cycle of links.
      if (++links > kMaxLinks) return Status::FromErrno(ELOOP);
      struct stat directory {};
      if (::stat(current.c_str(), &directory) != 0) return Status::FromErrno(errno);
      const bool shared_sticky =
          (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
      if (shared_sticky && status.st_uid != ::geteuid() && status.st_uid != directory.st_uid) {
        return Status::Fail(Reason::kUntrustedLink);
      }
      // st_size can be 0, as for links under /proc, hence the added PATH_MAX. readlink writes no
      // terminator, so `length` bounds the text.
      std::vector<char> target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 0) +
                               PATH_MAX);
      const ssize_t length = ::readlink(candidate.c_str(), target.data(), target.size());
      if (length < 0) return Status::FromErrno(errno);
      const std::string_view text(target.data(), static_cast<std::size_t>(length));
      // A relative target goes on from the link's own directory: with /a/l pointing to ../b and c
      // still queued, the names become "..", "b", "c" and give /b/c.
      if (!text.empty() && text.front() == '/') current = "/";
      PushNames(text, names);
      continue;
    }
    // Without this check, a ".." after a regular file would be resolved by text alone and
    // accepted.
    if (!names.empty() && !S_ISDIR(status.st_mode)) return Missing(ENOTDIR);
    current = candidate;
  }
  resolved = {current, true};
  return Status::Ok();
}

}  // namespace varnholt
