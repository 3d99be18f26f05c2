#ifndef VARNHOLT_TOOLS_TOOL_ERROR_H
#define VARNHOLT_TOOLS_TOOL_ERROR_H

#include <stdexcept>

namespace varnholt::tool {

// The operation could not be done on the files named (no header, no such
// spectrum, a file too short ...): exit status 1.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The operation failed and has already said why on its own output (check's
// findings): exit status 1 with no further message.
class SilentFailure : public std::runtime_error {
 public:
  SilentFailure() : std::runtime_error("") {}
};

// The command line itself is wrong, whatever the files hold (an unknown key,
// a number that does not parse ...): exit status 2, like a parse error.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_TOOL_ERROR_H
