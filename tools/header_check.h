#ifndef VARNHOLT_TOOLS_HEADER_CHECK_H
#define VARNHOLT_TOOLS_HEADER_CHECK_H

#include <cstddef>
#include <string>
#include <vector>

#include "header_scan.h"

namespace varnholt::tool {

// The managed key an entry names in words but that the library passes by,
// its letter case or blanks being other than the key's ("SAMPLES",
// "Byte Order"); null for every other entry.
const ManagedKey* UnreadManagedKey(const ScannedEntry& entry);

enum class Severity { kError, kWarning };

// One thing wrong with a header, where the compiler form puts it:
// FILE:LINE: error|warning: message. Line 0 is the file as a whole.
struct Finding {
  std::string file;
  std::size_t line = 0;
  Severity severity = Severity::kError;
  std::string code;     // short and stable, for scripts: "data-size"
  std::string message;  // UTF-8
};

// FILE:LINE: error|warning: message (FILE: ... for line 0).
std::string FindingText(const Finding& finding);

// The findings for the header at `header_path`, in line order. The data
// file is looked for beside it and only its size is read.
// `directory_names`, when given, lists the header's directory, so that a
// walk over many headers lists each directory once.
std::vector<Finding> CheckHeader(const std::string& header_path,
                                 const std::vector<std::string>* directory_names = nullptr);

// The findings for `bytes` as if they were the header at `header_path`
// (a header about to be written): the data file beside it is the one judged.
std::vector<Finding> CheckHeaderText(const std::string& header_path, std::string bytes,
                                     const std::vector<std::string>* directory_names = nullptr);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_HEADER_CHECK_H
