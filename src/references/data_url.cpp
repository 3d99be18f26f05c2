/*
 * Turns a path into an absolute path or a URL by its prefix. Paths outside GDAL's virtual file
 * systems are made absolute, and virtual ones are looked up in a small prefix table; a virtual
 * path that matches no entry yields nothing.
 */
#include "references/data_url.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/vsi_file.h"

namespace varnholt {
namespace {

std::optional<std::string> WorkingDirectory() {
  std::vector<char> buffer(4096);
  // Only ERANGE means that the buffer was too small, so only then is it doubled and the call
  // repeated.
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

}  // namespace

std::optional<std::string> DataUrlOf(const std::string& path) {
  const std::string_view text(path);
  if (!IsVirtualPath(text)) {
    if (text.empty()) return std::nullopt;
    if (text.front() == '/') return path;
    const std::optional<std::string> directory = WorkingDirectory();
    if (!directory) return std::nullopt;
    // In the root directory the name already ends in a slash: "/" and "a.sli" give "/a.sli", not
    // "//a.sli".
    return *directory + (directory->back() == '/' ? "" : "/") + path;
  }
  struct Prefix {
    std::string_view gdal;
    std::string_view url;
  };
  static constexpr std::array<Prefix, 4> kPrefixes{
      {{"/vsicurl/", ""}, {"/vsis3/", "s3://"}, {"/vsigs/", "gs://"}, {"/vsiaz/", "az://"}}};
  for (const Prefix& prefix : kPrefixes) {
    if (text.substr(0, prefix.gdal.size()) != prefix.gdal) continue;
    const std::string_view rest = text.substr(prefix.gdal.size());
    // A /vsicurl/ path chained onto nothing but a URL; an archive inside
    // one (/vsizip//vsicurl/...) never starts with these prefixes.
    if (rest.empty() || rest.find("/vsi") == 0) return std::nullopt;
    return std::string(prefix.url) + std::string(rest);
  }
  return std::nullopt;
}

}  // namespace varnholt
