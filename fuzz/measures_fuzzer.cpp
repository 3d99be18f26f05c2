// The identification measures on random spectra with missing samples and
// ranges: scores stay in their bounds, are symmetric and ignore scale;
// continuum-removed values never pass 1; and the classifier's fast search
// (blocked dot products, spectra grouped by the bands they hold) picks the
// same best spectrum and score as scoring every pair one by one.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "identify/match.h"
#include "identify/measures.h"
#include "identify/pixel_classifier.h"
#include "identify/references.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Values from the input, a byte at a time: most bytes give a reflectance
// between 0 and 1; a few give NaN, 0, a negative value or a huge one.
class Values {
 public:
  Values(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  double Next() {
    const std::uint8_t b = Byte();
    switch (b) {
      case 255:
        return std::numeric_limits<double>::quiet_NaN();
      case 254:
        return 0;
      case 253:
        return -0.25;
      case 252:
        return 1e30;
      default:
        return (b + 1) / 256.0 + Byte() / 65536.0;
    }
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

bool Moderate(const std::vector<double>& v) {
  for (double x : v) {
    if (std::isfinite(x) && std::fabs(x) > 1e20) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnholt;
  Values input(data, size);
  const std::size_t bands = 1 + input.Byte() % 40;
  const std::size_t count = 1 + input.Byte() % 9;
  const bool continuum = input.Byte() % 2 == 1;
  const Method method = input.Byte() % 3 == 0 ? Method::kDivergence : Method::kAngle;

  std::vector<double> a(bands), b(bands), doubled(bands), wavelengths(bands);
  for (std::size_t i = 0; i < bands; ++i) {
    a[i] = input.Next();
    b[i] = input.Next();
    doubled[i] = 2 * b[i];
    wavelengths[i] = 400 + 10.0 * static_cast<double>(i);
  }
  const Score ab = SpectralAngle(a.data(), b.data(), bands);
  const Score ba = SpectralAngle(b.data(), a.data(), bands);
  Check(ab.problem == ba.problem);
  if (ab.ok()) {
    Check(ab.value == ba.value);
    Check(ab.value >= 0 && ab.value <= M_PI);
    if (Moderate(a) && Moderate(b)) {
      Check(SpectralAngle(a.data(), doubled.data(), bands).value == ab.value);
    }
  }
  const Score divergence = SpectralDivergence(a.data(), b.data(), bands);
  const Score back = SpectralDivergence(b.data(), a.data(), bands);
  Check(divergence.problem == back.problem);
  if (divergence.ok()) {
    Check(divergence.value >= -1e-12);
    Check(std::isinf(divergence.value)
              ? std::isinf(back.value)
              : std::fabs(divergence.value - back.value) <= 1e-9 * std::max(1.0, divergence.value));
  }
  std::vector<double> removed(bands);
  RemoveContinuum(a.data(), wavelengths.data(), bands, removed.data());
  for (std::size_t i = 0; i < bands; ++i) {
    if (std::isnan(a[i])) Check(std::isnan(removed[i]));
    if (std::isfinite(removed[i])) Check(removed[i] <= 1 + 1e-9);
  }

  // A library of `count` spectra on the query's own bands, a few with a
  // range, and the fast search against scoring every pair.
  LibrarySpectra library;
  library.count = count;
  library.samples = bands;
  library.bands.wavelengths = wavelengths;
  library.bands.units = "Nanometers";
  for (std::size_t k = 0; k < count; ++k) {
    library.names.push_back("s" + std::to_string(k));
    for (std::size_t i = 0; i < bands; ++i) library.values.push_back(input.Next());
  }
  QueryBands query;
  query.bands.centres = wavelengths;
  query.bands.units = "Nanometers";
  for (std::size_t i = 0; i < bands; ++i) query.bad.push_back(input.Byte() % 16 == 0);
  CompareOptions options;
  options.method = method;
  options.continuum_removed = continuum;
  if (input.Byte() % 4 == 0) {
    const double low = 400 + input.Byte();
    options.range = WavelengthRange{low, low + input.Byte(), WavelengthUnit::kNanometers};
  }
  References references;
  std::string problem;
  if (!References::Prepare(library, query, options, references, problem)) {
    Check(!problem.empty());
    return 0;
  }
  const PixelClassifier classifier(references);
  std::vector<double> queries;
  const std::size_t pixels = 1 + input.Byte() % 6;
  for (std::size_t p = 0; p < pixels * bands; ++p) queries.push_back(input.Next());
  std::vector<BestMatch> best(pixels);
  PixelClassifier::Workspace workspace;
  const std::optional<std::size_t> refused =
      classifier.Classify(queries.data(), pixels, best.data(), workspace);
  std::vector<double> prepared(references.Compared());
  if (refused) {
    // The first query the method refuses, and every one before it taken.
    for (std::size_t p = 0; p < *refused; ++p) {
      Check(references.PrepareQuery(queries.data() + p * bands, prepared.data()));
    }
    Check(!references.PrepareQuery(queries.data() + *refused * bands, prepared.data()));
    return 0;
  }
  for (std::size_t p = 0; p < pixels; ++p) {
    Check(references.PrepareQuery(queries.data() + p * bands, prepared.data()));
    if (!Moderate(prepared)) continue;  // cosines of huge values lose their digits
    const Ranking ranking = Rank(references, prepared.data(), 1);
    if (ranking.best.empty()) {
      Check(best[p].index < 0);
      continue;
    }
    Check(best[p].index >= 0);
    const double want = ranking.best[0].score;
    if (std::isnan(want)) continue;
    if (method == Method::kAngle) {
      // The fast search recomputes the angle of every near-tie accurately.
      Check(std::fabs(best[p].score - want) <= 1e-12);
    } else {
      Check(std::fabs(best[p].score - want) <= 1e-9 * std::max(1.0, std::fabs(want)) ||
            (std::isinf(want) && std::isinf(best[p].score)));
    }
  }
  return 0;
}
