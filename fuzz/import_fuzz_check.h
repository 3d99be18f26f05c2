#ifndef VARNHOLT_FUZZ_IMPORT_FUZZ_CHECK_H
#define VARNHOLT_FUZZ_IMPORT_FUZZ_CHECK_H

// What every reader of a foreign spectrum format promises on any text:
// either a spectrum (a finite wavelength per value, FWHM one per wavelength
// or none, a name) or a failure of one line that says why, never both;
// and the spectrum's metadata goes through the metadata table and back
// unchanged.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "import/spectrum_reader.h"
#include "spectral/metadata_table.h"

namespace varnholt::fuzz {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

inline void CheckReader(const std::uint8_t* data, std::size_t size, SpectrumFormat format) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)RecogniseFormat(text);
  for (int variant = 0; variant < 2; ++variant) {
    SpectrumReadOptions options;
    options.overlap = variant == 0 ? Overlap::kKeep : Overlap::kMean;
    options.keep_percent = variant == 1;
    SpectrumFile spectrum;
    ImportFailure failure;
    if (!ParseSpectrumText(text, "input.txt", format, options, spectrum, failure)) {
      Check(!failure.ok() && !failure.problem.empty());
      Check(failure.Text().find('\n') == std::string::npos);
      continue;
    }
    Check(failure.ok());
    Check(!spectrum.values.empty());
    if (format != SpectrumFormat::kUsgs) {
      Check(spectrum.wavelengths.size() == spectrum.values.size());
      for (double w : spectrum.wavelengths) Check(std::isfinite(w));
    }
    Check(spectrum.fwhm.empty() || spectrum.fwhm.size() == spectrum.wavelengths.size());
    for (double v : spectrum.values) Check(std::isfinite(v) || format == SpectrumFormat::kUsgs);

    const MetadataTable table = TableOfKeyLists({spectrum.metadata});
    std::vector<std::string> names;
    MetadataTable read;
    std::string problem;
    const std::vector<std::string> written = {spectrum.name};
    if (!spectrum.name.empty() || !table.keys.empty()) {
      Check(ParseMetadataTable(ComposeMetadataTable(written, table), names, read, problem));
      Check(names == written && read.keys == table.keys && read.rows == table.rows);
    }
  }
}

}  // namespace varnholt::fuzz

#endif  // VARNHOLT_FUZZ_IMPORT_FUZZ_CHECK_H
