#include "identify/library_spectra.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "spectral/library_data.h"
#include "spectral/missing_samples.h"
#include "spectral/sample_conversion.h"

namespace varnholt {

Status ReadLibrarySpectra(const std::string& path, std::optional<double> ignore_value,
                          LibrarySpectra& library, std::string& problem) {
  LibrarySpectra read;
  read.path = path;
  if (const Status status = ReadBandHeader(path, read.header); !status) return status;
  const BandHeader& header = read.header;
  if (!header.IsLibrary()) {
    problem =
        "it is an image of " + std::to_string(header.info.bands) + " bands, not a spectral library";
    return Status::Ok();
  }
  if (!SourceOf(header, read.bands, problem)) {
    if (header.info.wavelength.empty()) problem = "its header gives no wavelengths";
    return Status::Ok();
  }
  const LibraryLayout layout = LayoutOf(header.info, header.header_offset);
  LibraryData data;
  if (const Status status = data.Open(path.c_str(), layout); !status) return status;
  read.count = static_cast<std::size_t>(layout.spectra);
  read.samples = static_cast<std::size_t>(layout.samples);
  if (read.count == 0) {
    problem = "it holds no spectra";
    return Status::Ok();
  }
  const MissingSamples missing(header.data_ignore_value ? header.data_ignore_value : ignore_value,
                               header.info.data_type);
  const double scale = header.info.reflectance_scale_factor;
  const bool scaled = std::isfinite(scale) && scale != 0 && scale != 1;
  read.values.resize(read.count * read.samples);
  // Whole blocks of spectra per read: one call per spectrum would cost more
  // than the conversion for libraries of many short spectra.
  const std::size_t block = std::max<std::size_t>(1, (std::size_t{1} << 20) / (read.samples * 8));
  const auto width = static_cast<std::size_t>(layout.sample_bytes);
  std::vector<unsigned char> raw;
  for (std::size_t first = 0; first < read.count; first += block) {
    const std::size_t count = std::min(block, read.count - first);
    raw.resize(count * read.samples * width);
    if (const Status status = data.ReadNext(static_cast<std::int32_t>(count), raw.data(), raw.size());
        !status) {
      return status;
    }
    double* values = read.values.data() + first * read.samples;
    ConvertSamples(raw.data(), header.info.data_type, header.info.byte_order,
                   count * read.samples, values);
    for (std::size_t i = 0; i < count * read.samples; ++i) {
      const bool bad = !read.bands.bad.empty() && read.bands.bad[i % read.samples];
      if (bad || missing(values[i]) || !std::isfinite(values[i])) {
        values[i] = std::numeric_limits<double>::quiet_NaN();
      } else if (scaled) {
        values[i] /= scale;
      }
    }
  }
  for (std::size_t s = 0; s < read.count; ++s) {
    read.names.push_back(s < header.info.spectra_names.size() ? header.info.spectra_names[s]
                                                              : "spectrum " + std::to_string(s));
  }
  library = std::move(read);
  return Status::Ok();
}

}  // namespace varnholt
