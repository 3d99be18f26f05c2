#ifndef VARNHOLT_SLI_SPECTRAL_H
#define VARNHOLT_SLI_SPECTRAL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "varnholt/export.h"
#include "varnholt/object.h"

/// One spectrum of an ENVI spectral library: its values as doubles, the
/// wavelength of each value, its extremes, and a few descriptive fields that
/// the caller supplies and reads back. Not copyable; fill an object in place
/// with CreateSpectral. Every field is public and is the result.
class VARNHOLT_API CSLISpectral : public CVarnholtObject {
 public:
  CSLISpectral();
  ~CSLISpectral() override;

  /// Converts `sample_count` raw samples at `data` (never written, no
  /// alignment needed) of ENVI data type `data_type` to doubles in `values`:
  /// 1 uint8, 2 int16, 3 int32, 4 float32, 5 float64, 12 uint16, 13 uint32,
  /// 14 int64, 15 uint64 (64-bit integers round to the nearest double). With
  /// `byte_order` 1 every multi-byte sample is big endian; any other value
  /// means little endian. No scale factor is applied. `wavelengths` is kept
  /// when not empty, whatever its length; otherwise 1, 2, ..., sample_count.
  /// Sets min_value and max_value as GetMinMaxData does.
  ///
  /// Returns 1, or 0 for any other code or for a null `data` with samples to
  /// read. After a 0, `values` is null, sample_count, data_type, text3 and
  /// number3 hold the new arguments and every other field keeps its value.
  /// A negative sample_count throws std::bad_array_new_length (a
  /// std::bad_alloc), as allocating such an array does, with `values` null.
  /// `id` is never touched.
  std::int32_t CreateSpectral(const void* data, std::int32_t data_type, std::int32_t sample_count,
                              std::string text3, std::uint32_t number3,
                              std::vector<double> wavelengths, std::uint8_t byte_order,
                              std::string text2, std::int32_t number1, double number2,
                              std::string text1);

  /// Recomputes min_value and max_value from the first sample_count values
  /// by one walk in order: the minimum becomes v unless v > minimum, the
  /// maximum becomes v unless v < maximum. So a NaN replaces both, and the
  /// value after it replaces them again; of 0.0 and -0.0 the later one wins.
  /// Both are NaN when there are no values (values null or sample_count < 1).
  void GetMinMaxData();

  void GetID(std::uint32_t& out_id);
  void SetID(std::uint32_t new_id);

  /// Copies the raw samples of one spectrum of the ENVI spectral library
  /// whose data file is `path` into `buffer`, which must hold
  /// sample_bytes x samples bytes. The library's header (`path` with the
  /// extension "hdr") is read on every call for "samples", "lines",
  /// "spectra names" and "header offset". The spectrum is chosen by its
  /// 0-based `index`, or, when `index` is -1, by the first entry of "spectra
  /// names" equal to `name` byte for byte (letter case counts), and starts
  /// header offset + index x samples x sample_bytes bytes into the data file
  /// (the offset of the last "header offset" entry, 0 without one). Nothing is
  /// converted.
  ///
  /// Hazard: the size written is taken from this call's own read of the
  /// header, not from the read the caller sized `buffer` by. A header changed
  /// in between (another process rewrote "samples") makes it write past the
  /// buffer. Prefer the overload that takes the buffer's size.
  ///
  /// Returns 1 when the whole spectrum was read, else 0: no buffer, no
  /// readable header, an index below -1 or not below "lines", a null or
  /// unknown name, a negative size or header offset, a spectrum of 4 GiB or
  /// more, a data file that cannot be opened, or one too short for the
  /// spectrum (the buffer may then hold part of it). A spectrum of 0 bytes
  /// reads nothing and returns 1. Touches no field of the object.
  std::int32_t ReadSpecData(const char* path, void* buffer, std::int32_t sample_bytes,
                            std::int32_t index, const char* name);

  /// ReadSpecData for a buffer of `buffer_size` bytes: returns 0 and writes
  /// nothing unless the spectrum's byte count, sample_bytes x "samples" as
  /// read in this call, equals `buffer_size`. A header that changed since
  /// the caller sized its buffer, larger or smaller, is refused rather than
  /// half-read. Otherwise the same call.
  std::int32_t ReadSpecData(const char* path, void* buffer, std::size_t buffer_size,
                            std::int32_t sample_bytes, std::int32_t index, const char* name);

  // Public fields; their order is part of the binary interface.
  std::string text1;                ///< CreateSpectral's 11th argument
  std::int32_t sample_count = 0;    ///< number of elements of `values`
  std::int32_t number1 = 0;         ///< CreateSpectral's 9th argument
  std::vector<double> wavelengths;  ///< position of each value on the spectral axis
  double* values = nullptr;         ///< owned array of sample_count doubles, or null
  std::int32_t data_type = 0;       ///< ENVI code of the samples last given
  std::uint32_t id = 0;             ///< the caller's identifier (SetID)
  std::string text2;                ///< CreateSpectral's 8th argument
  double number2 = 0.0;             ///< CreateSpectral's 10th argument; scales nothing
  std::string text3;                ///< CreateSpectral's 4th argument
  std::uint32_t number3 = 0;        ///< CreateSpectral's 5th argument
  double min_value = 0.0;           ///< smallest value (GetMinMaxData)
  double max_value = 0.0;           ///< largest value (GetMinMaxData)
};

#endif  // VARNHOLT_SLI_SPECTRAL_H
