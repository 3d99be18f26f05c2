/*
 * Turns prepared files into one replacement in two passes. The first checks targets and records
 * temporaries and changes no target, so it can return at any failure; once the journal is sealed,
 * the second renames, and a failure there is either undone or left to the journal.
 */
#include "platform/publish_together.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/path.h"

namespace varnholt {
namespace {

// The journal takes bare names: its parser rejects a record whose name contains '/'.
std::string NameOf(const std::string& path) {
  return std::string(SplitPath(path).name);
}

}  // namespace

TogetherResult PublishTogether(ReplacementJournal& journal, const std::vector<AtomicFile*>& files,
                               const std::vector<std::string>& removals, bool sync) {
  TogetherResult result;
  std::vector<JournalRename> renames;
  for (std::size_t i = 0; i < files.size(); ++i) {
    result.failed = i;
    if (result.status = files[i]->CheckTarget(); !result.status) return result;
    struct stat temporary {};
    // ResolveJournal compares these same lstat fields before it renames a leftover temporary.
    if (::lstat(files[i]->temporary_path().c_str(), &temporary) != 0) {
      result.status = Status::FromErrno(errno);
      return result;
    }
    renames.push_back({NameOf(files[i]->temporary_path()), NameOf(files[i]->target()),
                       temporary.st_dev, temporary.st_ino, temporary.st_size});
  }
  result.failed = 0;
  if (result.status = journal.Seal(renames, removals, sync); !result.status) return result;

  std::vector<std::size_t> order(files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // With files replacing, new, replacing, the order becomes 1, 0, 2; a failure at 1 then leaves no
  // old file replaced.
  std::stable_partition(order.begin(), order.end(),
                        [&](std::size_t i) { return !files[i]->replacing(); });
  std::vector<const AtomicFile*> created;
  bool replaced_any = false;
  for (const std::size_t i : order) {
    if (files[i]->Publish(FileSync::kSkip)) {
      if (files[i]->replacing()) {
        replaced_any = true;
      } else {
        created.push_back(files[i]);
      }
      continue;
    }
    result.status = files[i]->status();
    result.failed = i;
    if (replaced_any) {
      // An old file is replaced already: only completing the journal gives
      // one set of files again.
      for (AtomicFile* file : files) file->KeepTemporary();
      // Without this, the journal's destructor would delete the temporaries that completion needs.
      journal.Keep();
      result.interrupted = true;
      return result;
    }
    // These names did not exist before, so removing them restores the old state.
    for (const AtomicFile* done : created) ::unlink(done->target().c_str());
    return result;
  }
  const std::string directory(
      SplitPath(files.empty() ? std::string() : files[0]->target()).directory);
  for (const std::string& name : removals) ::unlink((directory + name).c_str());
  journal.Finish(sync);
  return result;
}

}  // namespace varnholt
