#include "spectral/missing_samples.h"

#include <cmath>
#include <limits>

namespace varnholt {
namespace {

constexpr std::int32_t kFloat32 = 4;
constexpr std::int32_t kFloat64 = 5;

// `value` rounded to float32, where that is a finite float that keeps a
// nonzero value nonzero: a value beyond float32's range, or one that
// vanishes in it, has no float32 twin to compare by.
std::optional<float> Float32Twin(double value) {
  if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
    return std::nullopt;
  }
  const auto rounded = static_cast<float>(value);
  if (!std::isfinite(rounded) || (rounded == 0.0f && value != 0.0)) return std::nullopt;
  return rounded;
}

}  // namespace

MissingSamples::MissingSamples(std::optional<double> ignore_value, std::int32_t data_type) {
  if (!ignore_value || std::isnan(*ignore_value)) return;
  if (data_type == kFloat32) {
    if (const std::optional<float> twin = Float32Twin(*ignore_value)) stored_ = *twin;
    return;
  }
  stored_ = *ignore_value;
  if (data_type == kFloat64) as_float32_ = Float32Twin(*ignore_value);
}

bool MissingSamples::SameFloat32(double sample) const {
  const std::optional<float> twin = Float32Twin(sample);
  return twin && *twin == *as_float32_;
}

MissingValues::MissingValues(std::optional<double> ignore_value, std::int32_t data_type,
                             const std::vector<double>& bbl, std::size_t positions)
    : samples_(ignore_value, data_type) {
  if (positions == 0 || bbl.size() != positions) return;
  for (const double flag : bbl) bad_.push_back(flag == 0.0);
}

}  // namespace varnholt
