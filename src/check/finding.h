#ifndef VARNHOLT_SRC_CHECK_FINDING_H
#define VARNHOLT_SRC_CHECK_FINDING_H

#include <cstddef>
#include <string>

namespace varnholt {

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

// "error" or "warning".
const char* SeverityText(Severity severity);

// FILE:LINE: error|warning: message (FILE: ... for line 0).
std::string FindingText(const Finding& finding);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_CHECK_FINDING_H
