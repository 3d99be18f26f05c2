#ifndef VARNHOLT_SRC_PLATFORM_PUBLISH_TOGETHER_H
#define VARNHOLT_SRC_PLATFORM_PUBLISH_TOGETHER_H

#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/replacement_journal.h"
#include "platform/status.h"

namespace varnholt {

// The outcome of PublishTogether: which file failed, and whether an old file
// had been replaced by then (the journal is then kept, for the next
// resolution to complete).
struct TogetherResult {
  Status status;
  std::size_t failed = 0;  // index into the files, when status fails
  bool interrupted = false;
};

// Puts prepared files in place as one replacement under `journal` (begun, its
// temporaries those of the files): each target is checked and each temporary
// recorded, the journal sealed, then the renames run back to back, names
// that do not exist yet first (only such a rename can fail for room, and it
// is undone by removing the name again); then `removals` (names in the
// journal's directory) go and the journal is finished.
TogetherResult PublishTogether(ReplacementJournal& journal, const std::vector<AtomicFile*>& files,
                               const std::vector<std::string>& removals, bool sync);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_PLATFORM_PUBLISH_TOGETHER_H
