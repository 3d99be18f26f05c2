/*
 * Describes a library's data file as back-to-back spectra and reads it from front to back. The
 * library is treated as a one-band cube whose lines are the spectra, so it can use the cube size
 * computations. LibraryData keeps the open file and the index of the next spectrum: Open has to
 * succeed before ReadNext, which moves the index on after a full read. SpectrumExtent locates a
 * spectrum by its index and shares no state with that pass.
 */
#include "spectral/library_data.h"

#include <algorithm>
#include <limits>

#include "spectral/sample_conversion.h"

namespace varnholt {

LibraryLayout LayoutOf(const ST_ImageHeaderInfo& info, std::int32_t header_offset) {
  return LibraryLayout{SampleWidth(info.data_type), info.samples, info.lines, header_offset};
}

CubeLayout AsCube(const LibraryLayout& layout) {
  CubeLayout cube;
  cube.samples = layout.samples;
  cube.lines = layout.spectra;
  cube.bands = 1;
  cube.width = layout.sample_bytes;
  // A negative offset would become a huge one in the unsigned cast.
  cube.offset = static_cast<std::uint64_t>(std::max(layout.header_offset, 0));
  return cube;
}

std::optional<Extent> SpectrumExtent(std::int32_t sample_bytes, std::int32_t samples,
                                     std::int32_t index, std::int32_t header_offset) {
  if (sample_bytes < 0 || samples < 0 || index < 0 || header_offset < 0) return std::nullopt;
  // With 4-byte samples, 3 samples, index 2 and a 10-byte header, this is 12 and the offset
  // becomes 2 x 12 + 10 = 34.
  const std::int64_t bytes = std::int64_t{sample_bytes} * samples;
  if (bytes > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  std::int64_t offset = 0;
  if (__builtin_mul_overflow(bytes, std::int64_t{index}, &offset)) return std::nullopt;
  if (__builtin_add_overflow(offset, std::int64_t{header_offset}, &offset)) return std::nullopt;
  return Extent{offset, static_cast<std::uint32_t>(bytes)};
}

Status LibraryData::Open(const char* path, const LibraryLayout& layout) {
  file_.Close();
  next_ = layout.spectra;  // nothing to read unless the open succeeds
  layout_ = layout;
  file_size_ = 0;
  if (path == nullptr || layout.sample_bytes <= 0 || layout.spectra < 0 || layout.samples < 0 ||
      layout.header_offset < 0) {
    return Status::Fail(Reason::kBadRequest);
  }
  const Status opened = file_.Open(path);
  if (!opened) return opened;
  file_size_ = static_cast<std::uint64_t>(file_.Size().value_or(0));
  if (const Status held = CheckLibrarySize(AsCube(layout), file_size_); !held) return held;
  if (!file_.Seek(layout.header_offset)) return Status::Fail(Reason::kShortData);
  next_ = 0;
  return Status::Ok();
}

Status LibraryData::ReadNext(std::int32_t count, void* buffer, std::size_t buffer_size) {
  if (!file_.IsOpen() || count < 0 || count > Remaining()) return Status::Fail(Reason::kBadRequest);
  CubeLayout piece = AsCube(layout_);
  piece.lines = count;
  // The buffer holds spectra without the header bytes, so the offset must not count towards its
  // size.
  piece.offset = 0;
  const std::optional<std::uint64_t> bytes = LibraryEnd(piece);
  if (!bytes || *bytes != buffer_size) return Status::Fail(Reason::kSizeMismatch);
  if (file_.Read(buffer, buffer_size) != buffer_size) return file_.ShortReadStatus();
  next_ += count;
  return Status::Ok();
}

}  // namespace varnholt
