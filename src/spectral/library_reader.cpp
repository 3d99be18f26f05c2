#include "spectral/library_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "header/reader.h"
#include "platform/quiet_gdal.h"
#include "platform/read_only_file.h"
#include "spectral/library_data.h"
#include "varnholt/image_header_info.h"
#include "varnholt/sli_spectral.h"

namespace varnholt {
namespace {

// The 0-based position of the first spectrum called exactly `name` (bytes
// compared, letter case included).
std::optional<std::size_t> FindSpectrum(const std::vector<std::string>& names, const char* name) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (std::strcmp(names[i].c_str(), name) == 0) return i;
  }
  return std::nullopt;
}

}  // namespace

Status ReadSpectrum(const char* path, void* buffer, std::optional<std::size_t> buffer_size,
                    std::int32_t sample_bytes, std::int32_t index, const char* name,
                    const LocateOptions& locate) {
  // Refusals that need no file: -1 is the only index that is not a position.
  if (buffer == nullptr || path == nullptr) return Status::Fail(Reason::kBadRequest);
  if (index < -1 || (index == -1 && name == nullptr) || sample_bytes < 0) {
    return Status::Fail(Reason::kBadRequest);
  }

  // The data file of a virtual path is read through GDAL, which must leave
  // the host's error state as it was.
  QuietGdalErrors quiet;
  ST_ImageHeaderInfo info;
  HeaderExtras extras;
  if (const Status read = ReadHeader(path, info, &extras, locate); !read) return read;
  if (index >= info.lines) return Status::Fail(Reason::kNoSuchSpectrum);
  if (index == -1) {
    // Here 0 <= lines, since -1 < lines passed above.
    const std::optional<std::size_t> found = FindSpectrum(info.spectra_names, name);
    if (!found || *found >= static_cast<std::size_t>(info.lines)) {
      return Status::Fail(Reason::kNoSuchSpectrum);
    }
    index = static_cast<std::int32_t>(*found);
  }
  const std::optional<Extent> extent =
      SpectrumExtent(sample_bytes, info.samples, index, extras.header_offset.value_or(0));
  if (!extent) return Status::Fail(Reason::kBadRequest);
  // The header may have changed since the caller sized its buffer from it.
  if (buffer_size && *buffer_size != extent->bytes) return Status::Fail(Reason::kSizeMismatch);

  ReadOnlyFile file;
  if (const Status opened = file.Open(path); !opened) return opened;
  // A file shorter than its header says is not read at all: the spectra it
  // holds may belong to another header (a library caught between its two
  // renames).
  const LibraryLayout layout{sample_bytes, info.samples, info.lines,
                             extras.header_offset.value_or(0)};
  if (const Status held =
          CheckLibrarySize(AsCube(layout), static_cast<std::uint64_t>(file.Size().value_or(0)));
      !held) {
    return held;
  }
  if (!file.Seek(extent->offset)) return Status::Fail(Reason::kShortData);
  // A spectrum cut short by the end of the file is not a spectrum: report it
  // rather than hand back a buffer that is partly stale.
  if (file.Read(buffer, extent->bytes) != extent->bytes) return file.ShortReadStatus();
  file.Close();
  return Status::Ok();
}

}  // namespace varnholt
