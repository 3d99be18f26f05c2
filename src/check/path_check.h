#ifndef VARNHOLT_SRC_CHECK_PATH_CHECK_H
#define VARNHOLT_SRC_CHECK_PATH_CHECK_H

#include <cstddef>
#include <string>
#include <vector>

#include "check/finding.h"

namespace varnholt {

struct CheckRun {
  // Every finding: those about paths that lead to no header first, then each
  // header's in line order, then interrupted replacements beside them.
  std::vector<Finding> findings;
  std::size_t checked = 0;  // headers checked
  // Set, with no findings, when every path named is a directory that holds
  // no header anywhere below it: nothing was there to check, which is a
  // mistake in the request rather than a clean result.
  std::vector<std::string> empty_directories;
};

// Checks headers, data files (their header, NAME.hdr or NAME.ext.hdr, is
// checked) and directories (searched for *.hdr below them; an empty one
// beside others is a warning), and reports each interrupted replacement of a
// library beside them. Each header is read once; a path that leads to no
// header is a finding of its own ("no-such-file", "no-header", "directory").
CheckRun CheckPaths(const std::vector<std::string>& paths);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_CHECK_PATH_CHECK_H
