#ifndef VARNHOLT_SRC_IMPORT_SPECTRUM_READER_H
#define VARNHOLT_SRC_IMPORT_SPECTRUM_READER_H

#include <string>

#include "import/spectrum_file.h"
#include "import/usgs_axes.h"

namespace varnholt {

enum class ReadOutcome : std::uint8_t {
  kRead,
  kSkipped,  // not a spectrum to import: see the reason
  kFailed,
};

// Reads spectrum files one after another, the USGS axis files each read
// once for all of them.
class SpectrumReader {
 public:
  explicit SpectrumReader(const SpectrumReadOptions& options);

  // Reads the file at `path` (a regular file, local or virtual). `named`
  // says the caller named the file itself rather than a folder holding it:
  // a file of no known format then fails (kUnknownFormat) instead of being
  // skipped, and USGS error bars are imported as their own spectra instead
  // of skipped. USGS wavelength and bandpass files are always skipped.
  ReadOutcome Read(const std::string& path, bool named, SpectrumFile& spectrum,
                   ImportFailure& failure, std::string& skipped);

 private:
  SpectrumReadOptions options_;
  UsgsAxes axes_;
};

// One file, named by the caller; an axis file or a file of no known format
// fails.
bool ReadSpectrumFile(const std::string& path, const SpectrumReadOptions& options,
                      SpectrumFile& spectrum, ImportFailure& failure);

// The spectrum of `text` in `format` (not kAuto), read from `path`, without
// the file system: USGS values come without wavelengths.
bool ParseSpectrumText(std::string_view text, const std::string& path, SpectrumFormat format,
                       const SpectrumReadOptions& options, SpectrumFile& spectrum,
                       ImportFailure& failure);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_IMPORT_SPECTRUM_READER_H
