#ifndef VARNHOLT_TOOLS_DATA_CUBE_H
#define VARNHOLT_TOOLS_DATA_CUBE_H

#include <cstdint>
#include <string>
#include <vector>

#include "header_file.h"
#include "platform/read_only_file.h"

namespace varnholt::tool {

enum class Interleave { kBsq, kBil, kBip };

// Where the samples of a data file lie, from the header's samples, lines,
// bands, interleave, data type, byte order and header offset as the library
// reads them. Every subcommand that reads samples goes through it, so all
// decode a file alike.
struct CubeLayout {
  std::int64_t samples = 0;
  std::int64_t lines = 0;
  std::int64_t bands = 0;
  Interleave interleave = Interleave::kBsq;
  std::int32_t data_type = 0;
  std::int32_t width = 0;  // bytes per sample
  std::uint8_t byte_order = 0;
  std::uint64_t offset = 0;  // header offset
};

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

  // How many whole lines (a library's spectra) the file holds after the
  // header offset, at most the header's count.
  std::int64_t LinesHeld() const;

  // `count` samples lying one after another from sample number `first`
  // (counted from the header offset), converted by the library.
  std::vector<double> ReadRun(std::uint64_t first, std::uint64_t count);

  // Line `line` of band 0: spectrum `line` of a spectral library.
  std::vector<double> ReadLine(std::int64_t line);

  // The samples of pixel (x, y) across all bands, for any interleave.
  std::vector<double> ReadPixel(std::int64_t x, std::int64_t y);

 private:
  std::string path_;
  CubeLayout layout_;
  ReadOnlyFile file_;
  std::uint64_t size_ = 0;
};

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_DATA_CUBE_H
