#ifndef VARNHOLT_SRC_IDENTIFY_CLASSIFY_IMAGE_H
#define VARNHOLT_SRC_IDENTIFY_CLASSIFY_IMAGE_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "identify/references.h"
#include "platform/progress.h"
#include "platform/status.h"
#include "resample/resample_matrix.h"

namespace varnholt {

// What a classification learnt before it read the first pixel, for the
// faces to say.
struct ClassifyNotes {
  std::int64_t samples = 0;  // the image's size
  std::int64_t lines = 0;
  std::size_t bands = 0;
  bool resampled = false;  // the library was resampled to the image's bands
  ResampleMatrix::Notes resampling;
  bool radiance_against_reflectance = false;  // the image says radiance, the library does not
};

struct ClassifyOptions {
  CompareOptions compare;
  // The largest score that still assigns a class (radians for the angle).
  std::optional<double> max_score;
  // The library's data ignore value when its header declares none.
  std::optional<double> library_ignore_value;
  // Class names in place of the library's spectra names, one per spectrum.
  std::vector<std::string> class_names;
  // Where the best score of each pixel goes (a float32 image), if anywhere.
  std::string scores_path;
  unsigned threads = 1;
  bool force = false;  // replace existing outputs
  std::function<void(const ClassifyNotes&)> prepared;
  ProgressCallback progress;  // lines done of the image's lines
  // Each line's classes as written, in line order (a face that draws the map).
  std::function<void(std::int64_t line, const std::uint16_t* classes)> classified_line;
};

// The value of the scores image where a pixel has no score.
inline constexpr double kNoScore = -1;

struct ClassifyResult {
  Status status;
  std::string problem;  // with kBadRequest: what is wrong with the request
  std::string path;     // the file a failure concerns
  ClassifyNotes notes;
  std::vector<std::uint64_t> pixels;     // per class, Unclassified first
  std::vector<std::string> class_names;  // as written, Unclassified first
  bool ok() const { return status.ok(); }
};

// Classifies every pixel of the image `image` against the spectral library
// `library` into a new ENVI classification image at `output` (its header
// NAME.hdr beside it): class k + 1 for the best-scoring spectrum k when its
// score is within max_score, 0 (Unclassified) otherwise and where no
// spectrum has a score. The library is read once and resampled once to the
// image's bands; the image is read line by line (any interleave) by
// `threads` threads, so memory stays at a few lines per thread plus the
// library. Outputs are written to temporaries and put in place together
// only once complete: a failure leaves nothing behind. Refuses (kBadRequest
// with `problem`): an image or library without wavelengths, a library that
// is an image, bands that do not overlap, units that do not convert, class
// names of the wrong count or holding a comma, brace or line break, more
// than 65535 spectra; kAlreadyExists for an output that exists, unless
// `force`.
ClassifyResult ClassifyImage(const std::string& image, const std::string& library,
                             const std::string& output, const ClassifyOptions& options);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_IDENTIFY_CLASSIFY_IMAGE_H
