#ifndef VARNHOLT_SRC_SPECTRAL_MISSING_SAMPLES_H
#define VARNHOLT_SRC_SPECTRAL_MISSING_SAMPLES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace varnholt {

// Which samples of a data file stand for no value: NaN, and the header's
// "data ignore value" as the stored samples hold it. The one test of every
// face that leaves values out (tables, CSV, plots, extremes).
class MissingSamples {
 public:
  // For samples of ENVI `data_type`, converted to doubles by the library,
  // under a header that declares `ignore_value` (or none).
  MissingSamples(std::optional<double> ignore_value, std::int32_t data_type);

  // A float32 sample is compared with the declared value rounded to
  // float32 (-1.23e34 is stored as -1.2300000156674078e34). A float64 sample
  // is missing when it equals the declared value, and also when both round
  // to the same finite float32: libraries converted from float32 store the
  // rounded value (-1.2300000156674078e34 under a declared -1.23e34).
  // Integer samples are compared exactly: a declared value the type cannot
  // hold (1.5, or -1 for unsigned samples) marks nothing.
  // Inline: it is asked once for every sample a resampling reads.
  bool operator()(double sample) const {
    if (sample != sample) return true;  // NaN
    if (stored_ && sample == *stored_) return true;
    return as_float32_ && SameFloat32(sample);
  }

  // For vectorised tests: the declared value as the samples hold it, and
  // whether float64 samples must also be compared through float32.
  const std::optional<double>& stored() const { return stored_; }
  bool compares_as_float32() const { return as_float32_.has_value(); }

 private:
  bool SameFloat32(double sample) const;

  std::optional<double> stored_;     // the declared value as the samples hold it
  std::optional<float> as_float32_;  // for float64 samples
};

// The one missing-sample rule of every face, for spectra of `positions`
// values (a library's samples, an image's bands): a value is missing when
// MissingSamples says so, or when it lies at a position that "bbl" marks bad
// (0). A bbl of another length than `positions` marks nothing.
class MissingValues {
 public:
  MissingValues(std::optional<double> ignore_value, std::int32_t data_type,
                const std::vector<double>& bbl, std::size_t positions);

  bool operator()(double value, std::size_t position) const {
    return samples_(value) || (position < bad_.size() && bad_[position]);
  }

 private:
  MissingSamples samples_;
  std::vector<bool> bad_;
};

}  // namespace varnholt

#endif  // VARNHOLT_SRC_SPECTRAL_MISSING_SAMPLES_H
