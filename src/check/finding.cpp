/*
 * Formats a finding as one line of text, leaving out the line number when it is 0.
 */
#include "check/finding.h"

namespace varnholt {

const char* SeverityText(Severity severity) {
  return severity == Severity::kError ? "error" : "warning";
}

std::string FindingText(const Finding& finding) {
  std::string text = finding.file;
  if (finding.line > 0) text += ":" + std::to_string(finding.line);
  return text + ": " + SeverityText(finding.severity) + ": " + finding.message;
}

}  // namespace varnholt
