/*
 * Reads the spectra of a library piece by piece and converts them to doubles in the caller's
 * array, spectrum after spectrum. The loop relies on ReadNext lowering Remaining. A failure is
 * returned as a Status, and the spectra converted before it stay in `out`.
 */
#include "spectra_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <new>
#include <vector>

#include "spectral/sample_conversion.h"

namespace varnholt::python {
namespace {

// Whole spectra are read and converted in pieces of about this many bytes,
// which stay in the cache between the read and the conversion.
constexpr std::size_t kPieceBytes = 256 * 1024;

}  // namespace

Status ReadAllSpectra(const std::string& path, const LibraryLayout& layout, std::int32_t data_type,
                      std::uint8_t byte_order, double* out) {
  try {
    LibraryData data;
    if (const Status opened = data.Open(path.c_str(), layout); !opened) return opened;
    const auto samples = static_cast<std::size_t>(layout.samples);
    const std::size_t spectrum_bytes = samples * static_cast<std::size_t>(layout.sample_bytes);
    // 2000 samples of 4 bytes make 8000 bytes a spectrum, so a piece holds 262144 / 8000 = 32
    // spectra. A spectrum longer than a piece gives 0, raised to 1; the inner max keeps the upper
    // bound at 1 for an empty library, as clamp needs.
    const auto piece_spectra = static_cast<std::int32_t>(
        std::clamp<std::size_t>(spectrum_bytes == 0 ? 1 : kPieceBytes / spectrum_bytes, 1,
                                static_cast<std::size_t>(std::max(layout.spectra, 1))));
    std::vector<unsigned char> raw(static_cast<std::size_t>(piece_spectra) * spectrum_bytes);
    while (data.Remaining() > 0) {
      const std::int32_t count = std::min(piece_spectra, data.Remaining());
      const std::size_t bytes = static_cast<std::size_t>(count) * spectrum_bytes;
      if (const Status read = data.ReadNext(count, raw.data(), bytes); !read) return read;
      const std::size_t values = static_cast<std::size_t>(count) * samples;
      ConvertSamples(raw.data(), data_type, byte_order, values, out);
      out += values;
    }
    return Status::Ok();
  } catch (const std::bad_alloc&) {
    return Status::Fail(Reason::kSystem, ENOMEM);
  }
}

}  // namespace varnholt::python
