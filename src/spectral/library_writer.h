#ifndef VARNHOLT_SRC_SPECTRAL_LIBRARY_WRITER_H
#define VARNHOLT_SRC_SPECTRAL_LIBRARY_WRITER_H

// Writes a new ENVI spectral library: the data file of raw samples, spectrum
// after spectrum, and its header beside it (NAME.sli -> NAME.hdr).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/replacement_journal.h"
#include "platform/status.h"
#include "spectral/metadata_table.h"

namespace varnholt {

// What a new spectral library holds: names.size() spectra of `samples`
// samples each.
struct LibraryContents {
  std::int32_t samples = 0;
  std::vector<std::string> names;  // one per spectrum; written in "spectra names"

  // The samples, spectrum after spectrum, in exactly one of two forms:
  // `values`, converted to `data_type` on writing; or `raw`, samples already
  // stored as `data_type` in `byte_order`, written as they are (a library
  // copied whole keeps its data file byte for byte).
  std::vector<double> values;
  std::vector<unsigned char> raw;

  std::int32_t data_type = 4;  // a code the library converts
  std::uint8_t byte_order = 0;
  std::vector<double> wavelengths;  // one per sample, or none
  std::string wavelength_units;     // no line when empty
  std::string description;

  // Entries written only when given.
  std::optional<double> reflectance_scale_factor;
  std::optional<double> data_ignore_value;
  std::vector<double> fwhm;  // one per sample, or none
  std::vector<double> bbl;   // one per sample, or none
  // Names of the samples' bands (a library resampled to response
  // functions names each target band), one per sample, or none.
  std::vector<std::string> band_names;

  // The metadata table written beside the library (MetadataTablePath), its
  // name column from `names`; without one, a table left by an old library
  // of that name is removed with it.
  std::optional<MetadataTable> metadata;
};

struct LibraryWriteOptions {
  // Replace an existing library. Without it, a data file or header of that
  // name is refused.
  bool force = false;
  FileSync sync = FileSync::kSync;
};

// What was wrong with the request, when the status is kBadRequest (or
// kAlreadyExists for kExists).
enum class LibraryProblem : std::uint8_t {
  kNone,
  kEmpty,                // no spectrum, or no sample
  kTooLarge,             // more spectra or samples than a header counts (int32)
  kUnsupportedDataType,  // a code the library does not convert
  kBadByteOrder,         // neither 0 nor 1
  kSampleCount,          // values or raw hold other than spectra × samples samples
  kWavelengthCount,      // wavelengths, fwhm or bbl not one per sample (`list`)
  kNotFinite,            // `sample` of `list` (or the scale factor) is NaN or infinite
  kValueDoesNotFit,      // `spectrum`, `sample`: the data type cannot hold it
  kIgnoreValueDoesNotFit,
  kBadName,         // `spectrum`: a comma, brace or line break in its name
  kBadBandName,     // `sample`: the same in its band name
  kBadUnits,        // a brace or line break in the wavelength units
  kBadDescription,  // a closing brace or line break in the description
  kPathIsHeader,    // the data file would be its own header (NAME.hdr), or share its file
  kMetadataRows,    // the metadata table has not one row of one value per key per spectrum
  kExists,          // `path` exists and `force` is off
};

struct LibraryWriteResult {
  Status status;
  LibraryProblem problem = LibraryProblem::kNone;
  std::size_t spectrum = 0;  // for kValueDoesNotFit and kBadName
  std::size_t sample = 0;    // for kValueDoesNotFit and kNotFinite
  // For kWavelengthCount and kNotFinite: "wavelength", "fwhm", "bbl" (or
  // "band names" for kWavelengthCount);
  // "reflectance scale factor" for kNotFinite too.
  const char* list = "";
  std::string path;  // the file the failure concerns, when one does

  // An interrupted replacement of this library (a writer killed between its
  // renames) was found and resolved before the write.
  Resolution resolved = Resolution::kNone;
  // A rename failed after an old file had been replaced: the library is
  // part old, part new, and its journal is left for the next write (or
  // ResolveInterruptedLibrary) to complete.
  bool interrupted = false;
  // Headers of the old library other than the one written (NAME.sli.hdr
  // beside NAME.hdr), removed with `force` so none describes the new data.
  std::vector<std::string> removed_headers;
  // The old library's metadata table, removed with `force` because the new
  // library has none.
  bool removed_metadata = false;

  bool ok() const { return status.ok(); }
};

// The header written beside `data_path`: its name with the extension
// replaced by "hdr" (NAME.sli -> NAME.hdr, NAME -> NAME.hdr), in the same
// directory.
std::string LibraryHeaderPath(const std::string& data_path);

// Checks `contents` (see LibraryProblem) without touching any file.
LibraryWriteResult CheckLibraryContents(const LibraryContents& contents);

// The header text of `contents`, by the header writer's line rules: ENVI,
// description, samples, lines, bands = 1, header offset = 0, file type = ENVI
// Spectral Library, data type, interleave = bsq, byte order, wavelength
// units, reflectance scale factor, band names, wavelength, spectra names,
// data ignore value, fwhm, bbl; lists braced. `contents` must have passed the check.
std::string ComposeLibraryHeader(const LibraryContents& contents);

// Writes the library at `data_path`: old or new, never a mix (the data
// file, the header and the metadata table). Symbolic
// links at the data file's and the headers' names are followed to their
// final targets, which are replaced (the links stay), under the file layer's
// rules (ResolvePathForWriting, AtomicFile::Replace); targets in different
// directories are refused (kSplitLibrary). Every new file is written to a
// temporary file beside its target, flushed and synced before the first
// rename; then the files are renamed into place back to back and old
// headers of other names removed, under a journal (ReplacementJournal) that
// a kill between those steps leaves for the next write to resolve. A
// failure before the first replacing rename (a full disk, a refusal) leaves
// the old library as it was and no temporary file.
LibraryWriteResult WriteLibrary(const std::string& data_path, const LibraryContents& contents,
                                const LibraryWriteOptions& options = {});

// Resolves an interrupted replacement of the library at `data_path`, as
// WriteLibrary does before it writes, without writing anything else.
Status ResolveInterruptedLibrary(const std::string& data_path, Resolution& resolution);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_SPECTRAL_LIBRARY_WRITER_H
