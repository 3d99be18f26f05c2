/*
 * Finds the data file that belongs to a header by comparing names in the header's directory.
 * DataFileCandidates works on names alone and ranks those that fit; LocateDataFile supplies the
 * listing, then checks the candidates in that order on the file system. A size match, when a size
 * is expected, outweighs the rank.
 */
#include "header/data_file_locator.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>

#include <algorithm>
#include <array>

#include "platform/ascii_case.h"
#include "platform/path.h"
#include "platform/quiet_gdal.h"

namespace varnholt {
namespace {

// Extensions of files that sit beside data files without being one.
bool IsCompanionExtension(std::string_view extension) {
  constexpr std::array<std::string_view, 13> kCompanions = {
      "hdr", "csv", "txt", "png", "svg", "jpg", "xml", "json", "aux", "ovr", "sta", "stx", "md"};
  return std::any_of(kCompanions.begin(), kCompanions.end(), [&](std::string_view known) {
    return SameIgnoringAsciiCase(extension, known);
  });
}

}  // namespace

std::vector<std::string> DataFileCandidates(std::string_view header_name,
                                            const std::vector<std::string>& directory_names) {
  constexpr std::string_view kSuffix = ".hdr";
  // A name that is only ".hdr" has no stem to match and gives no candidates.
  if (header_name.size() <= kSuffix.size() ||
      !SameIgnoringAsciiCase(header_name.substr(header_name.size() - kSuffix.size()), kSuffix)) {
    return {};
  }
  const std::string_view stem = header_name.substr(0, header_name.size() - kSuffix.size());
  // Rank: 0 the stem as spelled, 1 the stem in other case, 2 and 3 the same
  // with one extension more.
  std::vector<std::pair<int, std::string>> ranked;
  for (const std::string& name : directory_names) {
    // A full match with the stem skips the companion test below: for "a.png.hdr", the file "a.png"
    // is a candidate.
    if (SameIgnoringAsciiCase(name, stem)) {
      ranked.emplace_back(name == stem ? 0 : 1, name);
      continue;
    }
    // The length test comes first, so that the index is in range and at least one character
    // follows the dot.
    if (name.size() <= stem.size() + 1 || name[stem.size()] != '.' ||
        !StartsWithIgnoringAsciiCase(name, stem)) {
      continue;
    }
    const std::string_view extension = std::string_view(name).substr(stem.size() + 1);
    // For the stem "scene", "scene.dat" passes, while "scene.tar.gz" and "scene.txt" do not.
    if (extension.find('.') != std::string_view::npos || IsCompanionExtension(extension)) continue;
    ranked.emplace_back(name.compare(0, stem.size(), stem) == 0 ? 2 : 3, name);
  }
  // By rank, then by name: the same choice whatever order the directory lists.
  std::sort(ranked.begin(), ranked.end());
  std::vector<std::string> names;
  for (auto& entry : ranked) names.push_back(std::move(entry.second));
  return names;
}

std::optional<DataFile> LocateDataFile(const std::string& header_path,
                                       std::optional<std::uint64_t> expected_size,
                                       const std::vector<std::string>* directory_names) {
  QuietGdalErrors quiet;
  const PathParts parts = SplitPath(header_path);
  const std::string directory(parts.directory);
  std::vector<std::string> listed;
  if (directory_names == nullptr) {
    // The list takes ownership of the array VSIReadDir returns and frees it; a failed listing is
    // null and counts as empty.
    const CPLStringList entries(VSIReadDir(OpenableDirectory(parts.directory).c_str()));
    for (int i = 0; i < entries.size(); ++i) listed.emplace_back(entries[i]);
    directory_names = &listed;
  }
  std::optional<DataFile> first;
  for (const std::string& name : DataFileCandidates(parts.name, *directory_names)) {
    // The directory part must carry its own trailing separator, as none is added here.
    DataFile file{directory + name, 0};
    VSIStatBufL status;
    // Directories and names that cannot be queried are passed over.
    if (VSIStatL(file.path.c_str(), &status) != 0 || !VSI_ISREG(status.st_mode)) continue;
    file.size = static_cast<std::uint64_t>(status.st_size);
    if (!expected_size || file.size == *expected_size) return file;
    // Kept as the fallback when no candidate has the expected size, so a caller that needs a match
    // must compare the returned size itself.
    if (!first) first = std::move(file);
  }
  return first;
}

}  // namespace varnholt
