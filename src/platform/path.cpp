/*
 * Cuts and edits paths purely as text, without asking the file system; the views SplitPath returns
 * point into the caller's characters, which must outlive them.
 */
#include "platform/path.h"

#include "platform/ascii_case.h"

namespace varnholt {

PathParts SplitPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {{}, path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string OpenableDirectory(std::string_view directory) {
  if (directory.empty()) return ".";
  if (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
  return std::string(directory);
}

std::string ReplaceExtension(std::string_view name, std::string_view extension) {
  const std::size_t dot = name.rfind('.');
  // In "a.tar.gz" the last dot is at 5, so "a.tar" is kept.
  std::string result(name.substr(0, dot == std::string_view::npos || dot == 0 ? name.size() : dot));
  result += '.';
  result += extension;
  return result;
}

bool HasExtension(std::string_view path, std::string_view extension) {
  const std::string_view name = SplitPath(path).name;
  // The strict comparison leaves room for the dot and keeps the index from wrapping: "lib.hdr"
  // with "hdr" tests index 7 - 3 - 1 = 3.
  return name.size() > extension.size() && name[name.size() - extension.size() - 1] == '.' &&
         EndsWithIgnoringAsciiCase(name, extension);
}

}  // namespace varnholt
