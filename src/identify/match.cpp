/*
 * Ranks the spectra of a library by their closeness to one query. The query comes from a library
 * spectrum or an image pixel, as values with the bands they lie on. MatchSpectrum prepares the
 * references for those bands, brings the query into the same form and passes both to Rank. That
 * order matters: the length of the prepared query is known only from the prepared references.
 */
#include "identify/match.h"

#include <algorithm>

#include "identify/image_spectra.h"

namespace varnholt {

QuerySpectrum LibraryQuery(const LibrarySpectra& library, std::size_t index) {
  QuerySpectrum query;
  query.bands.bands.centres = library.bands.wavelengths;
  query.bands.bands.units = library.bands.units;
  // Widths are copied only when there is one per sample; otherwise the query goes without.
  if (library.bands.fwhm.size() == library.samples) query.bands.bands.fwhm = library.bands.fwhm;
  query.bands.bad = library.bands.bad;
  query.values.assign(library.Spectrum(index), library.Spectrum(index) + library.samples);
  return query;
}

Status PixelQuery(const std::string& path, std::int64_t x, std::int64_t y, QuerySpectrum& query,
                  std::string& problem) {
  ImageSpectra image;
  // `problem` must be empty on entry: text left in it would end the call here with Ok and no query
  // filled in.
  if (const Status status = image.Open(path, problem); !status || !problem.empty()) return status;
  const CubeLayout& layout = image.image().layout();
  // Pixels count from 0, so an image of 100 samples ends at x = 99.
  if (x < 0 || y < 0 || x >= layout.samples || y >= layout.lines) {
    problem = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") lies outside its " +
              std::to_string(layout.samples) + " x " + std::to_string(layout.lines) + " pixels";
    return Status::Ok();
  }
  std::vector<double> pixels;
  // A whole line is read to get one pixel.
  if (const Status status = image.ReadLine(y, pixels); !status) return status;
  const auto bands = static_cast<std::size_t>(layout.bands);
  const auto first =
      pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(x) * bands);
  // Pixel x starts at x * bands: with 50 bands, pixel 3 is values 150 to 199.
  query.bands = image.bands();
  query.values.assign(first, first + static_cast<std::ptrdiff_t>(bands));
  return Status::Ok();
}

// `prepared` must have been made by PrepareQuery of these same references.
Ranking Rank(const References& references, const double* prepared, std::size_t top) {
  Ranking ranking;
  for (std::size_t k = 0; k < references.Count(); ++k) {
    const Score score = references.ScoreOf(prepared, k);
    if (score.ok()) {
      ranking.best.push_back({k, score.value});
    } else {
      ranking.unscored.push_back(k);
    }
  }
  // Lower is better. Stability keeps ties in library order: scores 0.2, 0.1, 0.2 rank as spectra
  // 1, 0, 2.
  std::stable_sort(
      ranking.best.begin(), ranking.best.end(),
      [](const RankedSpectrum& a, const RankedSpectrum& b) { return a.score < b.score; });
  // Cut only after sorting, so the best remain; `unscored` is never shortened.
  if (ranking.best.size() > top) ranking.best.resize(top);
  return ranking;
}

MatchResult MatchSpectrum(const LibrarySpectra& library, const QuerySpectrum& query,
                          const CompareOptions& options, std::size_t top) {
  MatchResult result;
  if (query.values.size() != query.bands.bands.centres.size() || query.values.empty()) {
    result.problem = "the spectrum has " + std::to_string(query.values.size()) + " values for " +
                     std::to_string(query.bands.bands.centres.size()) + " wavelengths";
    return result;
  }
  References references;
  if (!References::Prepare(library, query.bands, options, references, result.problem)) {
    return result;
  }
  // Recorded before the query is prepared, so a query refused below still reports how the library
  // was resampled.
  result.resampled = references.resampled();
  result.resampling = references.notes();
  std::vector<double> prepared(references.Compared());
  if (!references.PrepareQuery(query.values.data(), prepared.data())) {
    result.problem =
        "the spectrum has negative values, which the divergence does not take (use the angle)";
    return result;
  }
  result.ranking = Rank(references, prepared.data(), top);
  return result;
}

}  // namespace varnholt
