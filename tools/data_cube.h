#ifndef VARNHOLT_TOOLS_DATA_CUBE_H
#define VARNHOLT_TOOLS_DATA_CUBE_H

#include <cstdint>
#include <string>
#include <vector>

#include "header_file.h"
#include "platform/read_only_file.h"
#include "spectral/data_layout.h"

namespace varnholt::tool {

// Where the samples of a data file lie (spectral/data_layout.h), from the
// header's samples, lines, bands, interleave, data type, byte order and
// header offset as the library reads them. Every subcommand that reads
// samples goes through it, so all decode a file alike.

// The layout of a header's data; throws Failure naming the file for a data
// type the library does not convert, negative sizes, or an interleave other
// than bsq, bil or bip (letter case ignored).
CubeLayout LayoutOf(const HeaderFile& header);

// A data file opened for reading samples at computed positions.
class DataCube {
 public:
  DataCube(const std::string& path, const CubeLayout& layout);

  const CubeLayout& layout() const { return layout_; }
  std::uint64_t file_size() const { return size_; }

  // Throws Failure, naming the file and its size, unless it holds every
  // spectrum of a library (`library`: the lines of band 0) or every sample
  // of an image: nothing of a header that promises more is read or
  // allocated for.
  void RequireWhole(bool library) const;

  // `count` samples lying one after another from sample number `first`
  // (counted from the header offset), converted by the library.
  std::vector<double> ReadRun(std::uint64_t first, std::uint64_t count);

  // Line `line` of band 0: spectrum `line` of a spectral library.
  std::vector<double> ReadLine(std::int64_t line);

  // The samples of pixel (x, y) across all bands, for any interleave, from a
  // file that holds the whole image.
  std::vector<double> ReadPixel(std::int64_t x, std::int64_t y);

 private:
  std::string path_;
  CubeLayout layout_;
  ReadOnlyFile file_;
  std::uint64_t size_ = 0;
};

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_DATA_CUBE_H
