#ifndef VARNHOLT_SRC_IMAGE_IMAGE_FILE_H
#define VARNHOLT_SRC_IMAGE_IMAGE_FILE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "header/locator.h"
#include "header/text_encoding.h"
#include "image/image_window.h"
#include "platform/read_only_file.h"
#include "platform/status.h"
#include "spectral/data_layout.h"
#include "spectral/image_layout.h"
#include "spectral/missing_samples.h"
#include "varnholt/image_header_info.h"

namespace varnholt {

// One entry of the header as written: its key normalised ("data_ignore_value")
// and its cleaned value.
struct ImageEntry {
  std::string key;
  std::string value;
};

struct ImageOpenOptions {
  // The path of the header itself (scene.hdr) opens the image whose data file
  // lies beside it (scene.img, or scene), found by name and by the size the
  // header describes. Otherwise such a path is refused with kIsHeader.
  bool header_finds_data = false;
  // A spectral library opens as the one-band image it is stored as
  // (samples = values per spectrum, lines = spectra), whatever its "bands"
  // says. Otherwise a library is refused with kIsLibrary.
  bool library_as_image = false;
};

// How to read a window of samples.
enum class SampleForm : std::uint8_t {
  kStored,  // the stored type, in this machine's byte order
  kDouble,  // converted to double by the library's sample conversion
};
enum class SampleOrder : std::uint8_t {
  kBandLineSample,  // bands, then lines, then samples: GDAL's ReadAsArray order
  kLineSampleBand,  // lines, then samples, then bands: each pixel's spectrum together
};
struct ImageRequest {
  ImageWindow window;
  SampleForm form = SampleForm::kDouble;
  SampleOrder order = SampleOrder::kBandLineSample;
  bool missing_as_nan = false;  // kDouble only: every missing sample becomes NaN
};

// An ENVI image opened by path for reads of pixels, bands, lines, windows
// or the whole cube, at any interleave (bsq, bil, bip), header offset, byte
// order and data type the library converts. Open checks the sizes against
// the data file once; every read then reads only the bytes of its window,
// one positioned read per run of samples that lie together (a window's line
// in bip, whole lines of a band in bsq, and so on).
//
// Read is const and safe to call from several threads at once on one open
// Image: local files are read with pread, GDAL's virtual files under a lock
// (one Image per thread reads a remote file in parallel).
class Image {
 public:
  // Finds the header (NAME.hdr, else NAME.ext.hdr; GDAL's virtual paths
  // too), reads it, and opens the data file. Refuses, with the reason: the
  // locator's and the reader's failures; kIsHeader for a header's own path
  // (unless `header_finds_data`; then kNoDataFile when none lies beside it);
  // kNotEnvi for a header whose first line is not ENVI's; kIsLibrary for a
  // spectral library (unless `library_as_image`); kUnsupportedData for a
  // layout ImageLayoutOf refuses (see problem()); kShortData for a data
  // file shorter than the cube the header describes (bytes after it are
  // not read).
  Status Open(const char* path, const ImageOpenOptions& options = {});

  // The data file's path; empty until it is known (a header given for its
  // data file, with none beside it).
  const std::string& data_path() const { return data_path_; }
  const std::string& header_path() const { return header_path_; }
  // The locator's answer, also after a refusal, for messages (the header
  // looked for, the whole-name header that was or was not taken).
  const LocatedHeader& located() const { return located_; }
  // The record; info().image_file is the data file's path.
  const ST_ImageHeaderInfo& info() const { return info_; }
  // Where the samples lie; complete once Open got past the header.
  const CubeLayout& layout() const { return layout_; }
  // What kept the layout from being read, after kUnsupportedData.
  LayoutProblem problem() const { return problem_; }
  // The data file's size, once it was opened.
  std::uint64_t file_size() const { return file_size_; }

  // Every entry of the header in header order, and the header's text
  // encoding (for showing its texts).
  const std::vector<ImageEntry>& entries() const { return entries_; }
  // The cleaned value of the last entry whose normalised key is `key`.
  const std::string* Entry(const std::string& key) const;
  TextEncoding encoding() const { return encoding_; }
  // "header offset" (0 without one), "data ignore value", "fwhm" and "bbl".
  std::int64_t header_offset() const { return static_cast<std::int64_t>(layout_.offset); }
  std::optional<double> data_ignore_value() const { return data_ignore_value_; }
  const std::vector<double>& fwhm() const { return fwhm_; }
  const std::vector<double>& bbl() const { return bbl_; }

  // The one missing-sample rule (MissingValues), by band: a sample is
  // missing when it is NaN, when it equals the data ignore value as the
  // stored type holds it, or when its band is marked 0 in a bbl of one item
  // per band.
  const MissingValues& missing_values() const { return missing_; }

  // Windows of the image.
  ImageWindow Whole() const;
  ImageWindow Pixel(std::int64_t x, std::int64_t y) const;
  ImageWindow Band(std::int64_t band) const;
  ImageWindow Line(std::int64_t y) const;

  // Whether `window` lies inside the image (an empty window at its edge too).
  bool Contains(const ImageWindow& window) const;

  // Bytes of one value of `form`: 8 for kDouble, the sample width otherwise.
  std::size_t ValueBytes(SampleForm form) const;

  // Reads the window's samples into `values`, which must hold exactly
  // window.Count() x ValueBytes(form) bytes (kSizeMismatch otherwise), in
  // `order`. With `mask` (window.Count() bools, same order), marks each
  // missing sample true. kOutsideImage for a window that does not lie inside
  // the image, kBadRequest for missing_as_nan with kStored samples or before
  // Open, kShortData or the system's reason when the file cannot be read
  // (it shrank since Open, a server broke off).
  Status Read(const ImageRequest& request, void* values, std::size_t values_bytes,
              bool* mask = nullptr) const;

 private:
  LocatedHeader located_;
  std::string data_path_;
  std::string header_path_;
  ST_ImageHeaderInfo info_;
  CubeLayout layout_;
  LayoutProblem problem_ = LayoutProblem::kNone;
  std::vector<ImageEntry> entries_;
  TextEncoding encoding_ = TextEncoding::kUtf8;
  std::optional<double> data_ignore_value_;
  std::vector<double> fwhm_;
  std::vector<double> bbl_;
  MissingValues missing_{std::nullopt, 0, {}, 0};
  ReadOnlyFile data_;
  std::uint64_t file_size_ = 0;
};

// What a face says of a refusal of Image::Open(`path`), one sentence naming
// `path` (or the header): a header given for its data file, not ENVI, a
// spectral library, a layout the library does not read, a data file shorter
// than its header says (both sizes), no data file beside a header. Empty for
// the locator's and the system's failures, which the face words itself.
std::string ImageRefusalText(const Image& image, const Status& status, const std::string& path);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_IMAGE_IMAGE_FILE_H
