#ifndef VARNHOLT_SRC_PLATFORM_REPLACEMENT_JOURNAL_H
#define VARNHOLT_SRC_PLATFORM_REPLACEMENT_JOURNAL_H

// Several files of one directory replaced together, so that a kill or a
// crash leaves either all old files or all new ones once the journal is
// resolved. Two renames are not one atomic step; the journal is the marker
// between them.
//
// The journal is a small hidden file beside the files, named after a key
// (the first target's name), created exclusively and locked for as long as
// its writer lives. Its temporary files are named after it (journal path,
// ".0", ".1", ...), so that a writer killed at any moment leaves nothing the
// next resolution cannot find. Until it is sealed, it names only its key:
// resolving it then rolls back (the temporaries go, the old files stay).
// Sealing records every temporary (complete and synced by then, with its
// device, inode and size), its target and the names to remove, and syncs;
// resolving a sealed journal completes the replacement.

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/status.h"

namespace varnholt {

struct JournalRename {
  std::string temporary;  // names within the journal's directory
  std::string target;
  dev_t device = 0;  // of the complete temporary file
  ino_t inode = 0;
  off_t size = 0;
};

// What a journal records, read without changing anything.
struct JournalRecord {
  std::string path;  // of the journal
  std::string key;
  bool sealed = false;
  std::vector<JournalRename> renames;  // sealed only
  std::vector<std::string> removals;   // sealed only
  bool in_progress = false;            // its writer is alive and holds it
};

// How a journal found in the way was resolved.
enum class Resolution { kNone, kCompleted, kRolledBack };

class ReplacementJournal {
 public:
  // `directory` ends with '/' (or is empty for the working directory);
  // `key` is a file name within it.
  static std::string PathFor(const std::string& directory, const std::string& key);

  // Resolves a journal left for `key` by a writer that did not finish, then
  // creates and locks a new one. kBusy when a live writer holds it;
  // kInterrupted when one left cannot be resolved (see Resolve).
  Status Begin(const std::string& directory, const std::string& key, Resolution& resolved);
  ~ReplacementJournal();

  // The path of temporary file `index` (0, 1, ...), unused until it is made.
  std::string TemporaryPath(std::size_t index) const;

  // Records the renames and removals to come; every temporary must be
  // complete on disk. With `sync`, the journal and the directory are synced.
  Status Seal(std::vector<JournalRename> renames, const std::vector<std::string>& removals,
              bool sync);
  // Called once every rename and removal is done: the journal goes.
  void Finish(bool sync);
  // Leaves a sealed journal for the next resolution (a rename failed after
  // an old file was replaced); an unsealed one is removed with its
  // temporaries on destruction.
  void Keep() { keep_ = true; }

 private:
  std::string directory_;
  std::string path_;
  int fd_ = -1;
  bool sealed_ = false;
  bool keep_ = false;
};

// Completes a sealed journal (each temporary still present, and still the
// file recorded, is renamed over its target; then the removals) or rolls an
// unsealed one back (its temporaries are removed); then removes it.
// kNone when there is no journal for `key`. kBusy when its writer is alive;
// kInterrupted when it belongs to another user or a temporary is not the
// file recorded (nothing is changed then).
Status ResolveJournal(const std::string& directory, const std::string& key, Resolution& resolution);

// The journals among `names` (the entries of `directory`), as recorded.
std::vector<JournalRecord> FindJournals(const std::string& directory,
                                        const std::vector<std::string>& names);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_PLATFORM_REPLACEMENT_JOURNAL_H
