#ifndef VARNHOLT_SRC_SPECTRAL_LIBRARY_FILE_H
#define VARNHOLT_SRC_SPECTRAL_LIBRARY_FILE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/read_only_file.h"
#include "platform/status.h"
#include "spectral/library_data.h"
#include "varnholt/image_header_info.h"

namespace varnholt {

// One entry of a header as written: its key normalised (NormaliseKey: blanks
// inside it become "_") and its value, the text after the first "=" with the
// leading blanks skipped and continuation lines joined with nothing between.
struct HeaderEntryText {
  std::string key;
  std::string value;
};

// Whether a header describes an ENVI spectral library: its "file type" is
// "ENVI Spectral Library", in any letter case and with any blanks around
// the words. That key alone decides, as it does for the writers of
// libraries and for other readers of them; "bands" is not looked at, since a
// library is one band whatever a header declares.
bool IsSpectralLibraryHeader(const ST_ImageHeaderInfo& info);

// An ENVI spectral library opened for random reads of whole spectra, with
// what a reader needs to present it: the record, every entry as written,
// and the layout of its data file. A face that opens libraries by path (the
// GDAL driver) takes its verdict from Open and its samples from Read.
class SpectralLibraryFile {
 public:
  // Finds the header (NAME.ext.hdr too), reads it, and opens the data file.
  // Refuses, with the reason: the locator's and the reader's failures;
  // kIsHeader for the path of a header itself;
  // kNotEnvi for a header whose first line is not ENVI's; kNotLibrary for a
  // header that is not a library's (an image); kUnsupportedData for a data
  // type the library does not read, an interleave other than bsq, bil or bip
  // (InterleaveOf), or negative sizes or offset; kShortData
  // for a data file that does not hold every spectrum the header declares.
  Status Open(const char* path);

  const std::string& header_path() const { return header_path_; }
  const ST_ImageHeaderInfo& info() const { return info_; }
  const LibraryLayout& layout() const { return layout_; }
  const std::vector<HeaderEntryText>& entries() const { return entries_; }
  // "data ignore value", read as the real fields are; none without.
  std::optional<double> data_ignore_value() const { return data_ignore_value_; }
  // Whether the data file ends exactly where the last spectrum ends, as a
  // library's writer leaves it; false when it was not opened (a refusal
  // before the data file, an unsupported layout) or holds more or less.
  bool EndsWithLastSpectrum() const;

  // `count` spectra from spectrum `first` on, as stored (the header's byte
  // order), into `buffer`, which must hold exactly count x samples x
  // sample_bytes bytes (kSizeMismatch otherwise). kNoSuchSpectrum for a
  // range outside the library, kShortData when the file has shrunk since.
  Status Read(std::int32_t first, std::int32_t count, void* buffer, std::size_t buffer_size);

 private:
  std::string header_path_;
  ST_ImageHeaderInfo info_;
  LibraryLayout layout_;
  std::vector<HeaderEntryText> entries_;
  std::optional<double> data_ignore_value_;
  ReadOnlyFile data_;
  std::optional<std::int64_t> data_size_;  // once the data file is open
};

}  // namespace varnholt

#endif  // VARNHOLT_SRC_SPECTRAL_LIBRARY_FILE_H
