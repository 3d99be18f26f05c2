#ifndef VARNHOLT_SRC_IMPORT_SPECTRUM_FILE_H
#define VARNHOLT_SRC_IMPORT_SPECTRUM_FILE_H

// One spectrum read from a file of a foreign format: the USGS splib07 ASCII
// files, the ECOSTRESS (formerly ASTER) library's text files, Spectra Vista
// (SVC) .sig files and Spectral Evolution (PSR) .sed files.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/status.h"
#include "resample/wavelength_units.h"

namespace varnholt {

enum class SpectrumFormat : std::uint8_t { kAuto, kUsgs, kEcostress, kSvc, kPsr };

// "auto", "usgs", "ecostress", "svc", "psr"; ParseFormatName takes these
// in any letter case.
const char* FormatName(SpectrumFormat format);
std::optional<SpectrumFormat> ParseFormatName(std::string_view name);

// How samples at wavelengths that a detector before has covered already
// (the overlap of an SVC instrument's detectors) are treated.
enum class Overlap : std::uint8_t {
  kKeep,   // every sample, in file order
  kFirst,  // the earlier detector's samples; the later one's inside its range go
  kLast,   // the later detector's samples; the earlier one's inside its range go
  kMean,   // the earlier detector's wavelengths, each value the mean of both
           // detectors (the later one interpolated linearly there)
};
std::optional<Overlap> ParseOverlapName(std::string_view name);

using Metadata = std::vector<std::pair<std::string, std::string>>;

struct SpectrumFile {
  SpectrumFormat format = SpectrumFormat::kAuto;
  std::string name;
  std::vector<double> values;  // NaN where the file marks a point deleted
  std::vector<double> wavelengths;
  WavelengthUnit units = WavelengthUnit::kNone;
  std::vector<double> fwhm;  // one per wavelength, or none
  std::string quantity;      // what the values are: the column read
  bool percent = false;      // the file gives percent (converted unless kept)
  Metadata metadata;         // the file's keys and values, in file order
};

struct SpectrumReadOptions {
  SpectrumFormat format = SpectrumFormat::kAuto;
  std::string column;         // the column to read instead of reflectance
  bool keep_percent = false;  // leave percent values as they are
  Overlap overlap = Overlap::kKeep;
  // USGS: the spectrometer's wavelengths and bandpass, instead of the files
  // matched beside the spectrum.
  std::string wavelengths_path;
  std::string fwhm_path;
};

// Why a file could not be read: the status (kUnknownFormat,
// kMalformedSpectrum, kNoAxis, or the file's own reason), and the line and
// what is wrong where the reader knows them.
struct ImportFailure {
  Status status;
  std::string path;
  std::size_t line = 0;
  std::string problem;

  bool ok() const { return status.ok(); }
  // "PATH:LINE: PROBLEM", "PATH: PROBLEM", or "PATH: " and the status
  // text; a problem that names its files itself has no path.
  std::string Text() const;
};

// Parsers of one format's text (`path` names the file in failures and, for
// the formats that name a spectrum after its file, gives the name). USGS
// text gives the spectrum's values only: ReadSpectrumFile matches its
// wavelengths.
bool ParseUsgsSpectrum(std::string_view text, const std::string& path, SpectrumFile& spectrum,
                       ImportFailure& failure);
bool ParseEcostressSpectrum(std::string_view text, const std::string& path,
                            const SpectrumReadOptions& options, SpectrumFile& spectrum,
                            ImportFailure& failure);
bool ParseSvcSpectrum(std::string_view text, const std::string& path,
                      const SpectrumReadOptions& options, SpectrumFile& spectrum,
                      ImportFailure& failure);
bool ParsePsrSpectrum(std::string_view text, const std::string& path,
                      const SpectrumReadOptions& options, SpectrumFile& spectrum,
                      ImportFailure& failure);

// The format of a file by its content, not its name: nothing for text of
// none of the four.
std::optional<SpectrumFormat> RecogniseFormat(std::string_view text);

// A limit on one spectrum file's size: the largest real ones are well under
// a megabyte.
inline constexpr std::uint64_t kMaxSpectrumFileBytes = 64ull << 20;

// "name.sig" -> "name": the name a spectrum takes from its file.
std::string NameFromPath(const std::string& path);

// Values the file gives in percent become fractions unless `keep_percent`.
void ApplyPercent(SpectrumFile& spectrum, bool keep_percent);

// Samples at wavelengths covered already by an earlier run of increasing
// wavelengths (a detector), resolved as `overlap` says.
void ResolveOverlap(SpectrumFile& spectrum, Overlap overlap);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_IMPORT_SPECTRUM_FILE_H
