#ifndef VARNHOLT_SRC_IDENTIFY_MATCH_H
#define VARNHOLT_SRC_IDENTIFY_MATCH_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "identify/library_spectra.h"
#include "identify/references.h"
#include "platform/status.h"

namespace varnholt {

// One spectrum to identify: its values (reflectance, NaN where missing) on
// its own bands.
struct QuerySpectrum {
  QueryBands bands;
  std::vector<double> values;
};

// Spectrum `index` of a library read by ReadLibrarySpectra, on the library's
// own bands.
QuerySpectrum LibraryQuery(const LibrarySpectra& library, std::size_t index);

// The spectrum of pixel (x, y) of the image `path`. The status is the
// file's reason; an image without wavelengths, a library given for an image
// or a pixel outside the image give Ok and `problem`.
Status PixelQuery(const std::string& path, std::int64_t x, std::int64_t y, QuerySpectrum& query,
                  std::string& problem);

struct RankedSpectrum {
  std::size_t index = 0;
  double score = 0;
};

// The library spectra by score, best first, ties in library order, the
// first `top` of them; the spectra without a score are not ranked.
struct Ranking {
  std::vector<RankedSpectrum> best;
  std::vector<std::size_t> unscored;
};
Ranking Rank(const References& references, const double* prepared, std::size_t top);

struct MatchResult {
  std::string problem;  // why the query and the library cannot be compared
  bool resampled = false;
  ResampleMatrix::Notes resampling;
  Ranking ranking;
  bool ok() const { return problem.empty(); }
};

// Matches `query` against every spectrum of `library`, the library
// resampled to the query's bands when their wavelengths differ.
MatchResult MatchSpectrum(const LibrarySpectra& library, const QuerySpectrum& query,
                          const CompareOptions& options, std::size_t top);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_IDENTIFY_MATCH_H
