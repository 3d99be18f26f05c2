#ifndef VARNHOLT_SRC_SPECTRAL_LIBRARY_FILE_H
#define VARNHOLT_SRC_SPECTRAL_LIBRARY_FILE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "header/header_entries.h"
#include "header/locator.h"
#include "header/text_encoding.h"
#include "platform/read_only_file.h"
#include "platform/status.h"
#include "spectral/library_data.h"
#include "spectral/missing_samples.h"
#include "varnholt/image_header_info.h"

namespace varnholt {

// Whether a header describes an ENVI spectral library: its "file type" is
// "ENVI Spectral Library", in any letter case and with any blanks around
// the words. That key alone decides, as it does for GDAL's ENVI driver
// (which refuses exactly these files) and Spectral Python's envi.open (which
// returns a library for exactly these): a header without it, or with another
// file type, is an image whatever its "bands". "bands" is not looked at
// either way, since a library is one band whatever a header declares.
bool IsSpectralLibraryHeader(const ST_ImageHeaderInfo& info);
// The same test of a "file type" value as the record holds it.
bool IsSpectralLibraryType(std::string_view file_type);

struct LibraryOpenOptions {
  // A header's own path opens the library it describes, its data file found
  // beside it (DataFileCandidates); without, such a path is refused
  // (kIsHeader).
  bool header_finds_data = false;
};

// An ENVI spectral library opened for reads of whole spectra, with what
// every face needs to present it: the record, every entry as written, the
// entries beyond the record (fwhm, bbl, data ignore value), and the layout
// of its data file. The one verdict on what a readable library is: the
// command, the Python module and the GDAL driver open libraries here.
class SpectralLibraryFile {
 public:
  // Finds the header (NAME.hdr, else NAME.ext.hdr), reads it, and opens the
  // data file. Refuses, with the reason: the locator's and the reader's
  // failures; kIsHeader for the path of a header itself (unless `options`
  // say otherwise; kNoDataFile when no data file lies beside it);
  // kNotEnvi for a header whose first line is not ENVI's; kNotLibrary for a
  // header that is not a library's (an image); kUnsupportedData for a data
  // type the library does not read, an interleave other than bsq, bil or bip
  // (InterleaveOf), or negative sizes or offset; kShortData for a data file
  // that does not hold every spectrum the header declares. After a refusal
  // the accessors keep what was learnt before it (the record after
  // kNotLibrary, the data file's size after kShortData), for messages.
  Status Open(const char* path, const LibraryOpenOptions& options = {});
  // Closes the data file; what was read of the header stays, and reads are
  // refused (kBadRequest) until the next Open.
  void Close() { data_.Close(); }

  const std::string& data_path() const { return data_path_; }
  const std::string& header_path() const { return header_path_; }
  const LocatedHeader& located() const { return located_; }
  const ST_ImageHeaderInfo& info() const { return info_; }
  const LibraryLayout& layout() const { return layout_; }
  // The spectra the library holds: the header's "lines", all of which the
  // data file holds once Open succeeded.
  std::int32_t count() const { return layout_.spectra; }
  const std::vector<HeaderEntryText>& entries() const { return entries_; }
  // The last entry of the normalised key `key` ("data_ignore_value"), as the
  // record takes the last; null without one.
  const HeaderEntryText* Find(std::string_view key) const;
  // How the header's texts are encoded, and one of them as UTF-8.
  TextEncoding encoding() const { return encoding_; }
  std::string Decoded(std::string_view text) const { return DecodeHeaderText(text, encoding_); }
  // The name of spectrum `index` as UTF-8; empty when the header names none.
  std::string NameOf(std::int64_t index) const;
  // The first of the spectra held whose name (UTF-8) is exactly `name`.
  std::optional<std::int32_t> IndexOfName(std::string_view name) const;

  // "header offset", 0 without one.
  std::int32_t header_offset() const { return layout_.header_offset; }
  // "data ignore value" when its whole value is one finite number.
  std::optional<double> data_ignore_value() const { return data_ignore_value_; }
  // "fwhm" and "bbl", each item read as the real fields are; empty without.
  const std::vector<double>& fwhm() const { return fwhm_; }
  const std::vector<double>& bbl() const { return bbl_; }
  // Whether the header has a "reflectance scale factor" entry (the record
  // holds 1 without one).
  bool declares_scale_factor() const { return Find("reflectance_scale_factor") != nullptr; }
  // The data file's size, once it was opened.
  std::optional<std::uint64_t> data_size() const { return data_size_; }
  // Whether the data file ends exactly where the last spectrum ends, as a
  // library's writer leaves it; false when it was not opened (a refusal
  // before the data file, an unsupported layout) or holds more or less.
  bool EndsWithLastSpectrum() const;

  // The one missing-sample rule of every face: sample i of a spectrum is
  // missing when it is NaN, equals the data ignore value as the stored
  // samples hold it (MissingSamples), or lies in a band that "bbl" marks bad
  // (0; only a bbl of one item per sample counts). `values` are whole
  // spectra converted to doubles, one after another; `missing` gets one flag
  // each.
  void MarkMissing(const double* values, std::size_t count, std::vector<bool>& missing) const;

  // `count` spectra from spectrum `first` on, as stored (the header's byte
  // order), into `buffer`, which must hold exactly count x samples x
  // sample_bytes bytes (kSizeMismatch otherwise). kNoSuchSpectrum for a
  // range outside the library, kShortData when the file has shrunk since.
  Status Read(std::int32_t first, std::int32_t count, void* buffer, std::size_t buffer_size);
  // The spectra `indexes` (any order, repeats allowed), one after another as
  // stored, read in file order in one pass; kNoSuchSpectrum for an index
  // outside the library.
  Status ReadStored(const std::vector<std::int32_t>& indexes, std::vector<unsigned char>& stored);
  // The same spectra converted to doubles.
  Status ReadValues(const std::vector<std::int32_t>& indexes, std::vector<double>& values);
  // Every spectrum converted to doubles into `out` (count x samples values),
  // in one pass over the data file, in pieces that stay in the cache between
  // the read and the conversion.
  Status ReadAllValues(double* out);
  // What ReadAll puts in for each sample: the stored sample with its bytes
  // in this machine's order, or its conversion to float32 or to double.
  enum class Samples { kStored, kFloat32, kFloat64 };
  // Every spectrum into `out`, count x samples values of `as`, which must be
  // `out_size` bytes exactly (kSizeMismatch otherwise), in one pass over the
  // data file. With `missing`, one flag per value by MarkMissing's rule,
  // judged on the stored samples whatever `as` is (a float64 sample that
  // only rounds to the ignore value in float32 stays a value).
  Status ReadAll(Samples as, void* out, std::size_t out_size, bool* missing = nullptr);

 private:
  std::string data_path_;
  std::string header_path_;
  LocatedHeader located_;
  ST_ImageHeaderInfo info_;
  LibraryLayout layout_;
  std::vector<HeaderEntryText> entries_;
  TextEncoding encoding_ = TextEncoding::kUtf8;
  std::optional<double> data_ignore_value_;
  std::vector<double> fwhm_;
  std::vector<double> bbl_;
  ReadOnlyFile data_;
  std::optional<std::uint64_t> data_size_;  // once the data file is open
};

// What a face says of a refusal of SpectralLibraryFile::Open(`path`), one
// sentence naming the file: "cube.img is an image of 3 bands (file type 'ENVI
// Standard'), not a spectral library", "lib.sli holds 12 bytes; its header
// describes 16 (2 samples x 2 spectra x 4 bytes)". Empty for the locator's
// and the reader's own reasons, which each face words with the path it shows.
std::string LibraryRefusalText(const SpectralLibraryFile& library, const Status& status,
                               const std::string& path);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_SPECTRAL_LIBRARY_FILE_H
