#ifndef VARNHOLT_SRC_PLATFORM_PATH_H
#define VARNHOLT_SRC_PLATFORM_PATH_H

#include <string>
#include <string_view>

namespace varnholt {

// A path cut at its last '/', the only separator of the system: `directory`
// keeps that '/' ("a/b/", "/", or "" for a bare name), so directory + name
// gives back the path exactly as written. A backslash is an ordinary byte
// of a name.
struct PathParts {
  std::string_view directory;
  std::string_view name;
};
PathParts SplitPath(std::string_view path);

// The directory part as a path that can be opened: "" becomes ".", and the
// separator that ends it is dropped except for the root ("a/b/" -> "a/b").
std::string OpenableDirectory(std::string_view directory);

// `name` with its extension, the text after its last '.', replaced by
// `extension`; a name without one (or whose only '.' is its first byte, as in
// ".profile") gains "." and `extension`.
std::string ReplaceExtension(std::string_view name, std::string_view extension);

// Whether the name part of `path` ends in "." and `extension`, ASCII letter
// case ignored ("lib.HDR" has the extension "hdr").
bool HasExtension(std::string_view path, std::string_view extension);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_PLATFORM_PATH_H
