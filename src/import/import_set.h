#ifndef VARNHOLT_SRC_IMPORT_IMPORT_SET_H
#define VARNHOLT_SRC_IMPORT_IMPORT_SET_H

// Many spectrum files made into the spectra of one library: the files of
// the folders given found, each read by its format, all brought onto one
// wavelength axis (they must share one, or be resampled onto a target's
// bands), their names made ones an ENVI name list holds, and their metadata
// gathered into one table.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "import/spectrum_file.h"
#include "platform/progress.h"
#include "resample/target_source.h"
#include "spectral/library_writer.h"
#include "spectral/metadata_table.h"

namespace varnholt {

struct ImportRequest {
  std::vector<std::string> paths;  // files and folders
  bool recursive = false;          // the folders within folders too
  SpectrumReadOptions read;
  // Resample every spectrum onto these bands.
  std::optional<TargetRequest> resample;
  // Called after each file with the files done and the files in all.
  ProgressCallback progress;
};

struct SkippedFile {
  std::string path;
  std::string why;
};

struct ImportedSpectra {
  std::size_t samples = 0;
  std::vector<std::string> names;  // as a name list holds them
  std::vector<double> values;      // spectrum after spectrum; NaN where missing
  std::vector<double> wavelengths;
  std::string units;          // as a header writes them ("Micrometers"); empty for none
  std::vector<double> fwhm;   // one per sample when every spectrum gives the same, or none
  bool fwhm_differs = false;  // some spectra gave other FWHM, or none
  MetadataTable metadata;     // one row per spectrum
  std::vector<SkippedFile> skipped;
  std::vector<std::string> sources;  // the file of each spectrum
  std::size_t renamed = 0;           // names whose characters were replaced
};

// The metadata columns the importer adds to a file's own keys.
inline constexpr char kSourceFileColumn[] = "source file";
inline constexpr char kFormatColumn[] = "format";
inline constexpr char kOriginalNameColumn[] = "original name";

// `name` as a name list holds it: commas and braces (and line breaks)
// become '_', blanks at either end go.
std::string ListableName(const std::string& name);

// Reads every file the request names. False with `failure` for the first
// file that cannot be read, for spectra on different axes without a
// target, and for a request that finds nothing to import (kUnknownFormat,
// the skipped files saying why).
bool ImportSpectra(const ImportRequest& request, ImportedSpectra& imported, ImportFailure& failure);

// The missing value written for NaN: the USGS libraries' deleted point.
inline constexpr double kImportIgnoreValue = -1.23e34;

// The contents of a library of the imported spectra in `data_type`:
// missing values stored as kImportIgnoreValue, which the header then
// declares.
LibraryContents ContentsOf(const ImportedSpectra& imported, std::int32_t data_type = 5);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_IMPORT_IMPORT_SET_H
