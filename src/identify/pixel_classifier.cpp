/*
 * Finds the best-scoring library spectrum for each query, by angle or by divergence. The
 * constructor turns a prepared References into tables for one of the two methods, and Classify
 * then works through the queries a tile at a time: each goes through PrepareQuery, then to
 * AngleTile or Divergence, and its result lands at the query's own place in the output. The tables
 * are only read after construction, while scratch data lives in the caller's Workspace, so threads
 * can share one classifier if each has its own workspace. ClassifyInParallel splits the queries on
 * that basis.
 */
#include "identify/pixel_classifier.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace varnholt {
namespace {

// Cosines this close to the best one may belong to a smaller angle once
// computed accurately: the dot products carry rounding of about the bands'
// count times the unit roundoff.
constexpr double kCosineTie = 1e-12;

// The test on the index keeps the lowest index among equal scores in whatever order candidates
// come. An empty best (index -1) accepts the first score that is ok, whatever its value.
bool Better(const Score& score, std::size_t k, const BestMatch& best) {
  return score.ok() && (best.index < 0 || score.value < best.score ||
                        (score.value == best.score && static_cast<std::int64_t>(k) < best.index));
}

}  // namespace

// Keeps a reference to the references, not a copy, so they must outlive the classifier and stay
// unchanged: the tables built here are derived from them.
PixelClassifier::PixelClassifier(const References& references) : references_(references) {
  compared_ = references.Compared();
  for (std::size_t j = 0; j < compared_; ++j) {
    // Bands that every query lacks are left out of the loops but still count in compared_, the
    // total that EnoughShared measures against. With 10 bands compared and 4 of them bad, the
    // kernel runs over 6, and a pair still needs 5 shared bands.
    if (!references.query_bad()[j]) kernel_bands_.push_back(j);
  }
  const std::size_t count = references.Count();
  const std::size_t bands = kernel_bands_.size();
  // The divergence needs only the logarithms; the tables for the angle stay empty, so AngleTile
  // must not run on a classifier built this way.
  if (references.options().method == Method::kDivergence) {
    logs_.resize(count * bands);
    for (std::size_t k = 0; k < count; ++k) {
      for (std::size_t i = 0; i < bands; ++i) {
        logs_[k * bands + i] = std::log(references.Spectrum(k)[kernel_bands_[i]]);
      }
    }
    return;
  }
  spectra_.assign(count * bands, 0.0);
  norms_.assign(count, 0.0);
  group_of_.resize(count);
  std::map<std::vector<bool>, std::uint32_t> groups;
  std::vector<bool> mask(bands);
  for (std::size_t k = 0; k < count; ++k) {
    const double* spectrum = references.Spectrum(k);
    for (std::size_t i = 0; i < bands; ++i) {
      const double v = spectrum[kernel_bands_[i]];
      // A missing sample stays 0 in spectra_ and adds nothing to a dot product; the mask remembers
      // that it was missing rather than a true 0.
      mask[i] = std::isfinite(v);
      if (mask[i]) {
        spectra_[k * bands + i] = v;
        norms_[k] += v * v;
      }
    }
    // Spectra with the same pattern of held bands share a group. The size is taken before the
    // insertion, so new groups are numbered 0, 1, 2 and so on, which matches their positions in
    // group_bands_ because that grows only when a group is added.
    const auto [group, added] = groups.emplace(mask, static_cast<std::uint32_t>(groups.size()));
    if (added) {
      group_bands_.emplace_back();
      for (std::size_t i = 0; i < bands; ++i) {
        if (mask[i]) group_bands_.back().push_back(static_cast<std::uint32_t>(i));
      }
    }
    group_of_[k] = group->second;
  }
  inverse_norms_.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    // Taken over all the kernel bands the spectrum holds, so it suits only a query that lacks none
    // of them; AngleTile sums the others again.
    inverse_norms_[k] = norms_[k] > 0 ? 1 / std::sqrt(norms_[k]) : 0;
  }
  panels_ = MakePanels(spectra_.data(), count, bands);
}

// Prepares a whole tile before scoring it, so when a query is refused the tiles before it are
// already in `best` and nothing of its own tile is. The index returned counts from the start of
// `queries`.
std::optional<std::size_t> PixelClassifier::Classify(const double* queries, std::size_t count,
                                                     BestMatch* best, Workspace& workspace) const {
  const std::size_t query_bands = references_.query_bands();
  workspace.prepared.resize(kTileRows * compared_);
  for (std::size_t first = 0; first < count; first += kTileRows) {
    const std::size_t rows = std::min(kTileRows, count - first);
    const double* prepared[kTileRows];
    for (std::size_t r = 0; r < rows; ++r) {
      double* out = workspace.prepared.data() + r * compared_;
      if (!references_.PrepareQuery(queries + (first + r) * query_bands, out)) return first + r;
      prepared[r] = out;
    }
    if (references_.options().method == Method::kAngle) {
      AngleTile(prepared, rows, best + first, workspace);
    } else {
      for (std::size_t r = 0; r < rows; ++r) best[first + r] = Divergence(prepared[r], workspace);
    }
  }
  return std::nullopt;
}

// Scores up to kTileRows prepared queries against the whole library. Cosines are cheap and serve
// to narrow the choice; the accurate angle is then computed for the few spectra that could win.
void PixelClassifier::AngleTile(const double* const prepared[kTileRows], std::size_t rows,
                                BestMatch* best, Workspace& workspace) const {
  const std::size_t bands = kernel_bands_.size();
  const std::size_t count = references_.Count();
  const std::size_t stride = PanelCount(count) * kPanelWidth;
  // Cleared for each tile, since the workspace still holds the previous one. Rows past `rows` in a
  // short last tile stay 0, so the kernel can run on a full tile and those results are ignored.
  workspace.rows.assign(kTileRows * bands, 0.0);
  workspace.held.assign(kTileRows * bands, 0);
  workspace.dots.resize(kTileRows * stride);
  const double* row_pointers[kTileRows];
  bool lacks[kTileRows] = {false, false, false, false};
  for (std::size_t r = 0; r < kTileRows; ++r) {
    double* row = workspace.rows.data() + r * bands;
    row_pointers[r] = row;
    if (r >= rows) continue;
    unsigned char* held = workspace.held.data() + r * bands;
    for (std::size_t i = 0; i < bands; ++i) {
      const double v = prepared[r][kernel_bands_[i]];
      held[i] = std::isfinite(v) ? 1 : 0;
      // With 0 standing for a gap on both sides, a dot product covers just the bands both hold
      // without a test inside the kernel.
      if (held[i]) {
        row[i] = v;
      } else {
        lacks[r] = true;
      }
    }
  }
  // The product of row r and spectrum k is read back at r * stride + k; the stride counts whole
  // panels and so may exceed the number of spectra.
  DotTile(row_pointers, panels_.data(), PanelCount(count), bands, workspace.dots.data(), stride);

  const std::size_t groups = group_bands_.size();
  workspace.group_norms.resize(groups);
  workspace.group_shared.resize(groups);
  for (std::size_t r = 0; r < rows; ++r) {
    const double* row = row_pointers[r];
    const unsigned char* held = workspace.held.data() + r * bands;
    // The query's norm over the shared bands depends on a spectrum only through the bands it
    // holds, so one sum per group serves all its spectra. Gaps in the query are 0 in `row` and add
    // nothing, while `held` counts the bands really shared.
    for (std::size_t g = 0; g < groups; ++g) {
      double sum = 0;
      std::uint32_t shared = 0;
      for (std::uint32_t i : group_bands_[g]) {
        sum += row[i] * row[i];
        shared += held[i];
      }
      // Inverse norms, 0 for a pair without a score.
      workspace.group_norms[g] =
          EnoughShared(shared, compared_) && sum > 0 ? 1 / std::sqrt(sum) : 0;
    }
    // Each spectrum's inverse norm, 0 for a spectrum of no shape. A query
    // lacking bands of its own takes the norms over the bands both hold,
    // summed afresh (subtracting the lacking bands' squares from the whole
    // norm would cancel away every digit beside a huge value).
    const double* inverse_norms = inverse_norms_.data();
    if (lacks[r]) {
      workspace.spectrum_norms.assign(count, 0.0);
      for (std::size_t k = 0; k < count; ++k) {
        const double* spectrum = spectra_.data() + k * bands;
        double sum = 0;
        for (std::size_t i = 0; i < bands; ++i) sum += held[i] ? spectrum[i] * spectrum[i] : 0.0;
        workspace.spectrum_norms[k] = sum > 0 ? 1 / std::sqrt(sum) : 0;
      }
      inverse_norms = workspace.spectrum_norms.data();
    }
    // The cosines in one pass the compiler vectorises; -inf for a pair
    // without a score.
    const double* dots = workspace.dots.data() + r * stride;
    workspace.cosines.resize(count);
    double* cosines = workspace.cosines.data();
    constexpr double kNone = -std::numeric_limits<double>::infinity();
    // With one group the factor is the same for the whole library, which spares a lookup per
    // spectrum.
    if (groups == 1) {
      const double inverse = workspace.group_norms[0];
      for (std::size_t k = 0; k < count; ++k) {
        // A 0 from either factor marks a pair without a score. It must become -inf, since a cosine
        // of 0 is a valid result (a right angle) and would beat negative ones.
        const double scale = inverse * inverse_norms[k];
        cosines[k] = scale != 0 ? dots[k] * scale : kNone;
      }
    } else {
      for (std::size_t k = 0; k < count; ++k) {
        const double scale = workspace.group_norms[group_of_[k]] * inverse_norms[k];
        cosines[k] = scale != 0 ? dots[k] * scale : kNone;
      }
    }
    double best_cosine = kNone;
    for (std::size_t k = 0; k < count; ++k) best_cosine = std::max(best_cosine, cosines[k]);
    BestMatch match;
    // Fails when no pair has a score, or the library is empty; the match then keeps its index of
    // -1.
    if (best_cosine > kNone) {
      for (std::size_t k = 0; k < count; ++k) {
        // Near 1 the cosine hardly separates angles: 1e-7 and 2e-7 rad give about 1 - 5e-15 and 1
        // - 2e-14, both within the tie, so the accurate angle has to decide.
        if (cosines[k] < best_cosine - kCosineTie) continue;
        // Takes the prepared query rather than its row, because there the missing samples are
        // still NaN and not 0.
        const Score score = references_.ScoreOf(prepared[r], k);
        if (Better(score, k, match)) match = {static_cast<std::int64_t>(k), score.value};
      }
    }
    best[r] = match;
  }
}

// Scores one query against each spectrum in turn. The query's logarithms are taken once here and
// the library's in the constructor, so the loop over pairs computes none.
BestMatch PixelClassifier::Divergence(const double* prepared, Workspace& workspace) const {
  const std::size_t bands = kernel_bands_.size();
  workspace.rows.resize(bands);
  workspace.logs.resize(bands);
  for (std::size_t i = 0; i < bands; ++i) {
    workspace.rows[i] = prepared[kernel_bands_[i]];
    workspace.logs[i] = std::log(workspace.rows[i]);
  }
  const double* x = workspace.rows.data();
  const double* lx = workspace.logs.data();
  BestMatch best;
  for (std::size_t k = 0; k < references_.Count(); ++k) {
    const double* y = references_.Spectrum(k);
    const double* ly = logs_.data() + k * bands;
    std::size_t shared = 0;
    double sx = 0;
    double sy = 0;
    for (std::size_t i = 0; i < bands; ++i) {
      const double yi = y[kernel_bands_[i]];
      if (std::isnan(x[i]) || std::isnan(yi)) continue;
      ++shared;
      sx += x[i];
      sy += yi;
    }
    // A sum of 0 would make the division below meaningless; written as !(sum > 0), the test turns
    // away a NaN sum as well.
    if (!EnoughShared(shared, compared_) || !(sx > 0) || !(sy > 0)) continue;
    // The logarithms of the sums cancel: sum (p - q) is 0.
    const double ix = 1 / sx;
    const double iy = 1 / sy;
    // For x = (1, 1, 2) and y = (1, 2, 1), p is (0.25, 0.25, 0.5) and q is (0.25, 0.5, 0.25). The
    // terms are 0, 0.25 ln 2 and 0.25 ln 2, about 0.347 in all.
    double divergence = 0;
    for (std::size_t i = 0; i < bands; ++i) {
      const double yi = y[kernel_bands_[i]];
      if (std::isnan(x[i]) || std::isnan(yi)) continue;
      const double p = x[i] * ix;
      const double q = yi * iy;
      // Needed where both samples are 0: their logarithms are both -inf, and the difference would
      // be NaN and spoil the sum.
      if (p == q) continue;
      divergence += (p - q) * (lx[i] - ly[i]);
    }
    // Better would accept a NaN as the first candidate, and no later score compares below NaN, so
    // it would block the rest of the library.
    if (std::isnan(divergence)) continue;
    Score score;
    score.value = divergence;
    // An infinite divergence is still a score: it can be the match, but any finite one replaces
    // it.
    if (Better(score, k, best)) best = {static_cast<std::int64_t>(k), divergence};
  }
  return best;
}

// Each worker writes its own stretch of `best`, so only `refused` needs the lock. A refusal does
// not stop the other workers. With 200 queries and 8 threads, 200 / 64 allows 3 shares of 67, 67
// and 66 queries.
std::optional<std::size_t> ClassifyInParallel(const PixelClassifier& classifier,
                                              const double* queries, std::size_t count,
                                              std::size_t query_bands, BestMatch* best,
                                              unsigned threads) {
  // Shares of at least a few tiles, so that small arrays stay on one thread.
  const std::size_t shares =
      std::max<std::size_t>(1, std::min<std::size_t>(std::max(threads, 1u), count / 64));
  if (shares == 1) {
    PixelClassifier::Workspace workspace;
    return classifier.Classify(queries, count, best, workspace);
  }
  std::optional<std::size_t> refused;
  std::mutex mutex;
  std::vector<std::thread> workers;
  const std::size_t share = (count + shares - 1) / shares;
  for (std::size_t t = 0; t < shares; ++t) {
    const std::size_t begin = t * share;
    const std::size_t end = std::min(count, begin + share);
    // Rounding the share up can use up the queries early: 6401 queries in 100 shares take 65 each,
    // and the last share would begin at 6435, past the end.
    if (begin >= end) break;
    workers.emplace_back([&, begin, end] {
      PixelClassifier::Workspace workspace;
      const std::optional<std::size_t> first =
          classifier.Classify(queries + begin * query_bands, end - begin, best + begin, workspace);
      if (!first) return;
      const std::lock_guard<std::mutex> lock(mutex);
      // Workers finish in any order, so the smallest index is kept, shifted from the share's own
      // count to that of the whole array.
      if (!refused || begin + *first < *refused) refused = begin + *first;
    });
  }
  for (std::thread& worker : workers) worker.join();
  return refused;
}

}  // namespace varnholt
