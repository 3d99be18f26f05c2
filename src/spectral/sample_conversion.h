#ifndef VARNHOLT_SRC_SPECTRAL_SAMPLE_CONVERSION_H
#define VARNHOLT_SRC_SPECTRAL_SAMPLE_CONVERSION_H

#include <cstddef>
#include <cstdint>

#include "spectral/vector_set.h"

namespace varnholt {

// Reverses the order of the `count` bytes at `bytes` in place: byte i changes
// places with byte count - 1 - i. A count below 2 leaves the bytes as they are.
void ReverseBytes(void* bytes, std::int32_t count);

// Converts `count` samples that lie one after another from `samples` (no
// alignment needed) into `out`, with vector instructions of `set` at most.
// Every set gives the same doubles.
using ConvertSamplesFn = void (*)(const unsigned char* samples, std::size_t count, double* out,
                                  VectorSet set);

// One ENVI sample format the library turns into doubles.
struct SampleFormat {
  std::int32_t data_type;  // the ENVI "data type" code
  std::int32_t width;      // bytes per sample
  ConvertSamplesFn from_little_endian;
  ConvertSamplesFn from_big_endian;
};

// The format of an ENVI data type code: 1 (uint8), 2 (int16), 3 (int32),
// 4 (float32), 5 (float64), 12 (uint16), 13 (uint32), 14 (int64) or
// 15 (uint64). Null for every other code, the complex formats 6 and 9
// among them.
const SampleFormat* FindSampleFormat(std::int32_t data_type);

// Bytes per sample of `data_type`; 0 for a code the library does not convert.
std::int32_t SampleWidth(std::int32_t data_type);

// Converts `count` samples of `data_type` to doubles. ENVI's byte order 1
// stores every multi-byte sample most significant byte first; any other
// value means least significant byte first. The samples are only read.
// False, with `out` untouched, for a code the library does not convert.
// `set` caps the vector instructions used; every set gives the same doubles.
bool ConvertSamples(const void* samples, std::int32_t data_type, std::uint8_t byte_order,
                    std::size_t count, double* out, VectorSet set = BestVectorSet());

}  // namespace varnholt

#endif  // VARNHOLT_SRC_SPECTRAL_SAMPLE_CONVERSION_H
