#ifndef VARNHOLT_TOOLS_DATA_CUBE_H
#define VARNHOLT_TOOLS_DATA_CUBE_H

#include <cstdint>
#include <string>
#include <vector>

#include "image/image_file.h"
#include "input/header_argument.h"
#include "platform/read_only_file.h"
#include "spectral/data_layout.h"
#include "spectral/image_layout.h"

namespace varnholt::tool {

// Where the samples of a data file lie (spectral/data_layout.h), from the
// header's samples, lines, bands, interleave, data type, byte order and
// header offset as the library reads them. Every subcommand that reads
// samples goes through it, so all decode a file alike.

// The layout of a header's data; throws Failure naming the file for a data
// type the library does not convert, negative sizes, or an interleave other
// than bsq, bil or bip (letter case ignored).
CubeLayout LayoutOf(const HeaderFile& header);

// The Failure for the core's verdict `problem` on the header of `path`.
[[noreturn]] void RefuseLayout(const std::string& path, const ST_ImageHeaderInfo& info,
                               LayoutProblem problem);
// The Failure for a data file of `size` bytes that does not hold the
// samples of `layout` (`library`: the lines of band 0), naming its sizes.
[[noreturn]] void RefuseShortData(const std::string& path, const CubeLayout& layout,
                                  std::uint64_t size, bool library);

// The Failure for the core image's refusal `status` of `path`.
[[noreturn]] void RefuseImage(const std::string& path, const Image& image, const Status& status);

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

 private:
  std::string path_;
  CubeLayout layout_;
  ReadOnlyFile file_;
  std::uint64_t size_ = 0;
};

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_DATA_CUBE_H
