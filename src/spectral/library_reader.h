#ifndef VARNHOLT_SRC_SPECTRAL_LIBRARY_READER_H
#define VARNHOLT_SRC_SPECTRAL_LIBRARY_READER_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "header/locator.h"
#include "platform/status.h"

namespace varnholt {

// CSLISpectral::ReadSpecData with the reason of a failure. With
// `buffer_size`, nothing is read unless the spectrum's byte count
// (sample_bytes x the header's "samples", as read in this call) equals it
// (Reason::kSizeMismatch); without, the buffer is trusted to be large
// enough. The spectrum starts "header offset" bytes into the data file. The
// header is found with `locate`.
Status ReadSpectrum(const char* path, void* buffer, std::optional<std::size_t> buffer_size,
                    std::int32_t sample_bytes, std::int32_t index, const char* name,
                    const LocateOptions& locate = {});

}  // namespace varnholt

#endif  // VARNHOLT_SRC_SPECTRAL_LIBRARY_READER_H
