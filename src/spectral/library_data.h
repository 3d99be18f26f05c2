#ifndef VARNHOLT_SRC_SPECTRAL_LIBRARY_DATA_H
#define VARNHOLT_SRC_SPECTRAL_LIBRARY_DATA_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/read_only_file.h"
#include "platform/status.h"
#include "spectral/data_layout.h"
#include "varnholt/image_header_info.h"

namespace varnholt {

// How an ENVI spectral library lays out its data file: after `header_offset`
// bytes, `spectra` spectra one after another, each `samples` samples of
// `sample_bytes` bytes, with no gaps.
struct LibraryLayout {
  std::int32_t sample_bytes = 0;
  std::int32_t samples = 0;
  std::int32_t spectra = 0;
  std::int32_t header_offset = 0;
};

// The layout a header describes: `samples` per spectrum, `lines` spectra,
// samples as wide as `data_type` says (0 for a code the library does not
// convert), after `header_offset` bytes.
LibraryLayout LayoutOf(const ST_ImageHeaderInfo& info, std::int32_t header_offset);

// The same layout as a one-band cube, for the checked computations of
// data_layout.h.
CubeLayout AsCube(const LibraryLayout& layout);

// Where spectrum `index` lies in the data file and how many bytes it has.
// Nothing when the sizes or the offset are negative, the spectrum is larger
// than one read can take, or its position does not fit a 64-bit offset.
struct Extent {
  std::int64_t offset;
  std::uint32_t bytes;
};
std::optional<Extent> SpectrumExtent(std::int32_t sample_bytes, std::int32_t samples,
                                     std::int32_t index, std::int32_t header_offset);

// A library's data file read front to back, whole spectra at a time: one
// pass, instead of one header read and one seek per spectrum.
class LibraryData {
 public:
  // Opens the data file and checks that it holds every spectrum of
  // `layout` (CheckLibrarySize): kShortData when it holds fewer (a truncated
  // file, or a header that promises more spectra than there are, however
  // many), kBadRequest for a layout with negative sizes or offset, or a
  // width the library does not convert. Nothing is allocated.
  Status Open(const char* path, const LibraryLayout& layout);

  // The data file's size, once Open got as far as opening it.
  std::uint64_t FileSize() const { return file_size_; }

  // The next `count` spectra, in file order, into `buffer`, which must hold
  // exactly count x samples x sample_bytes bytes (kSizeMismatch otherwise).
  // kShortData when the file ends early (it shrank since Open).
  Status ReadNext(std::int32_t count, void* buffer, std::size_t buffer_size);

  // Spectra not yet read.
  std::int32_t Remaining() const { return layout_.spectra - next_; }

 private:
  ReadOnlyFile file_;
  LibraryLayout layout_;
  std::int32_t next_ = 0;  // the spectrum the next read starts with
  std::uint64_t file_size_ = 0;
};

}  // namespace varnholt

#endif  // VARNHOLT_SRC_SPECTRAL_LIBRARY_DATA_H
