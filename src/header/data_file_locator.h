#ifndef VARNHOLT_SRC_HEADER_DATA_FILE_LOCATOR_H
#define VARNHOLT_SRC_HEADER_DATA_FILE_LOCATOR_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt {

// The names among `directory_names` that may be the data file of the header
// named `header_name`, best first. The header NAME.hdr describes NAME or
// NAME.EXT (NAME.ext.hdr thus NAME.ext): the name without ".hdr" itself
// comes first, then that name with one more extension, letter case ignored,
// exact spellings before others. Headers, and the files the faces write
// beside a library (tables, plots, sidecar XML), are no candidates.
std::vector<std::string> DataFileCandidates(std::string_view header_name,
                                            const std::vector<std::string>& directory_names);

struct DataFile {
  std::string path;
  std::uint64_t size = 0;
};

// The data file of the header at `header_path`: among the regular files of
// its directory that DataFileCandidates names, the first whose size is
// `expected_size` when one is given and a candidate has it, else the first.
// `directory_names` spares listing the directory again when the caller has
// listed it. Empty when there is no candidate.
std::optional<DataFile> LocateDataFile(const std::string& header_path,
                                       std::optional<std::uint64_t> expected_size,
                                       const std::vector<std::string>* directory_names = nullptr);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_HEADER_DATA_FILE_LOCATOR_H
