#ifndef VARNHOLT_SLI_SPECTRAL_H
#define VARNHOLT_SLI_SPECTRAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "varnholt/export.h"
#include "varnholt/object.h"

/// One spectrum of an ENVI spectral library: its values as doubles, the
/// wavelength of each value, and a few caller-supplied descriptive fields.
/// Not copyable; fill an object in place with CreateSpectral.
class VARNHOLT_API CSLISpectral : public CVarnholtObject {
 public:
  CSLISpectral();
  ~CSLISpectral() override;

  /// Converts `sample_count` raw samples of ENVI data type `data_type`
  /// (1, 2, 3, 4, 5, 12, 13, 14 or 15) to doubles in `values`. With
  /// `byte_order` 1 every multi-byte sample is big endian; any other value
  /// means little endian. `wavelengths` is kept when not empty, otherwise
  /// 1, 2, ..., sample_count is generated. Computes min_value and max_value.
  /// Returns 1, or 0 for an unknown code or a null `data` with samples to
  /// read; `values` is null after a failure. `data` is never written.
  std::int32_t CreateSpectral(const void* data, std::int32_t data_type, std::int32_t sample_count,
                              std::string text3, std::uint32_t number3,
                              std::vector<double> wavelengths, std::uint8_t byte_order,
                              std::string text2, std::int32_t number1, double number2,
                              std::string text1);

  /// Recomputes min_value and max_value from the first sample_count values.
  /// A NaN replaces both running extremes. Both are NaN when there are no
  /// values.
  void GetMinMaxData();

  void GetID(std::uint32_t& out_id);
  void SetID(std::uint32_t new_id);

  /// Copies the raw samples of one spectrum of the spectral library `path`
  /// into `buffer`, which must hold sample_bytes x samples bytes. The spectrum
  /// is chosen by 0-based `index`, or by exact `name` when `index` is -1.
  /// Reads the library's header beside `path` on every call. Returns 1 when
  /// the whole spectrum was read, 0 otherwise (including a file too short for
  /// it). Touches no field of the object.
  std::int32_t ReadSpecData(const char* path, void* buffer, std::int32_t sample_bytes,
                            std::int32_t index, const char* name);

  std::string text1;
  std::int32_t sample_count = 0;
  std::int32_t number1 = 0;
  std::vector<double> wavelengths;
  double* values = nullptr;  ///< owned array of sample_count doubles, or null
  std::int32_t data_type = 0;
  std::uint32_t id = 0;
  std::string text2;
  double number2 = 0.0;
  std::string text3;
  std::uint32_t number3 = 0;
  double min_value = 0.0;
  double max_value = 0.0;
};

#endif  // VARNHOLT_SLI_SPECTRAL_H
