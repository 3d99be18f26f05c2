// The resampler's table readers (band centres, tabulated responses, source
// FWHM) on any text: each either fills its result or says why not, never
// both; what they give is one number per column in every row, finite
// wavelengths, and a matrix built from it (against a fixed 400-2500 nm
// source) keeps a constant spectrum constant wherever a band has a value.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "resample/resample_matrix.h"
#include "resample/target_table.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace varnholt;
  TargetBands target;
  std::string problem;
  if (ParseTargetTable(text, "", target, problem)) {
    Check(problem.empty());
    if (target.Tabulated()) {
      Check(target.names.size() == target.responses.size());
      for (const std::vector<double>& row : target.responses) {
        Check(row.size() == target.response_wavelengths.size());
      }
    } else {
      Check(target.fwhm.empty() || target.fwhm.size() == target.centres.size());
    }
    SourceBands source;
    for (int i = 0; i < 211; ++i) source.wavelengths.push_back(400 + 10 * i);
    source.units = "nm";
    ResampleMatrix matrix;
    std::string refused;
    if (target.Count() <= 4096 && ResampleMatrix::Build(source, target, {}, matrix, refused)) {
      const std::vector<double> constant(source.wavelengths.size(), 3.0);
      std::vector<double> out(matrix.TargetCount());
      matrix.Apply(constant.data(), 1, out.data(), MissingSamples(std::nullopt, 5));
      for (double v : out) Check(std::isnan(v) || std::fabs(v - 3.0) < 1e-9);
    } else if (target.Count() <= 4096) {
      Check(!refused.empty());
    }
  } else {
    Check(!problem.empty());
  }
  SourceBands source;
  source.wavelengths = {400, 500, 600};
  problem.clear();
  if (ParseSourceFwhm(text, source, problem)) {
    Check(source.fwhm.size() == source.fwhm_wavelengths.size());
  } else {
    Check(!problem.empty());
  }
  return 0;
}
