#ifndef VARNHOLT_SRC_IDENTIFY_PIXEL_CLASSIFIER_H
#define VARNHOLT_SRC_IDENTIFY_PIXEL_CLASSIFIER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "identify/dot_kernel.h"
#include "identify/references.h"

namespace varnholt {

// The best match of one query: its spectrum's index and score, or none.
struct BestMatch {
  std::int64_t index = -1;  // -1: no spectrum has a score
  double score = 0;
};

// Finds the best-scoring library spectrum for many queries at once: the
// work of a classification. By angle, the cosines of every pair come from a
// blocked dot product over the bands (library spectra grouped by the bands
// they hold, so that each pair is still compared over the bands both hold);
// the accurate angle is then computed for the best and for any whose cosine
// ties with it to rounding, and the smallest angle wins, the first in
// library order among equal ones. By divergence every pair is scored.
class PixelClassifier {
 public:
  explicit PixelClassifier(const References& references);

  // What one thread needs while classifying.
  struct Workspace {
    std::vector<double> prepared;
    std::vector<double> rows;
    std::vector<double> dots;
    std::vector<double> group_norms;
    std::vector<std::uint32_t> group_shared;
    std::vector<double> spectrum_norms;
    std::vector<double> cosines;
    std::vector<unsigned char> held;
    std::vector<double> logs;
  };

  // Classifies `count` queries, one after another in `queries` (one value
  // per query band each: reflectance, NaN where missing), into `best`.
  // Returns the first query the method refuses (negative values for the
  // divergence), or nothing when every one was classified.
  std::optional<std::size_t> Classify(const double* queries, std::size_t count, BestMatch* best,
                                      Workspace& workspace) const;

 private:
  void AngleTile(const double* const prepared[kTileRows], std::size_t rows, BestMatch* best,
                 Workspace& workspace) const;
  BestMatch Divergence(const double* prepared, Workspace& workspace) const;

  const References& references_;
  std::size_t compared_ = 0;
  std::vector<std::size_t> kernel_bands_;  // compared bands no query lacks
  std::vector<double> panels_;
  std::vector<double> spectra_;        // count x kernel bands, 0 where missing
  std::vector<double> norms_;          // sum of squares over the kernel bands held
  std::vector<double> inverse_norms_;  // 1 / sqrt of them, 0 for none
  std::vector<std::uint32_t> group_of_;
  std::vector<std::vector<std::uint32_t>> group_bands_;  // kernel bands each group holds
  // For the divergence: logs of each spectrum's values (NaN where missing).
  std::vector<double> logs_;
};

// PixelClassifier::Classify over up to `threads` threads, each a share of
// the queries; the first query refused, if any.
std::optional<std::size_t> ClassifyInParallel(const PixelClassifier& classifier,
                                              const double* queries, std::size_t count,
                                              std::size_t query_bands, BestMatch* best,
                                              unsigned threads);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_IDENTIFY_PIXEL_CLASSIFIER_H
