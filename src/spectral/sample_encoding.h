#ifndef VARNHOLT_SRC_SPECTRAL_SAMPLE_ENCODING_H
#define VARNHOLT_SRC_SPECTRAL_SAMPLE_ENCODING_H

#include <cstddef>
#include <cstdint>

namespace varnholt {

// The inverse of the sample conversion: doubles stored as samples of an ENVI
// data type, for the codes the library converts (1, 2, 3, 4, 5, 12, 13, 14,
// 15).

// True when a sample of `data_type` holds `value` as the library can read it
// back: for the integer codes, a whole number within the type's range (so it
// is stored exactly); for float32, any value that does not overflow to an
// infinity (NaN and the infinities themselves included; finite values are
// rounded to float32); for float64, every value. False for codes the library
// does not convert.
bool SampleHolds(std::int32_t data_type, double value);

// Stores `count` values as samples of `data_type` at `out`, which has room for
// count × SampleWidth(data_type) bytes; byte order 1 writes each sample most
// significant byte first, 0 least significant byte first. Every value must
// pass SampleHolds. False, with nothing written, for a code the library does
// not convert.
bool EncodeSamples(const double* values, std::size_t count, std::int32_t data_type,
                   std::uint8_t byte_order, unsigned char* out);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_SPECTRAL_SAMPLE_ENCODING_H
