// CreateSpectral on a million samples of every data type code in both byte
// orders, against memcpy of the array of doubles it produces. The goal case
// hands over its wavelengths as a caller who has them does, by moving the
// vector in (the parameter is taken by value; a copy would be the caller's
// own memcpy). With no wavelengths the call writes the generated ones too,
// a second output array: that case is reported beside it. Last, the
// conversion alone with each vector set the processor has, where the set
// makes a difference: what the plain and the narrower ways cost.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "spectral/sample_conversion.h"
#include "varnholt/sli_spectral.h"

namespace varnholt::bench {
namespace {

constexpr std::int32_t kSamples = 1000000;

struct Code {
  std::int32_t data_type;
  std::size_t width;
};
constexpr Code kCodes[] = {{1, 1},  {2, 2},  {3, 4},  {4, 4}, {5, 8},
                           {12, 2}, {13, 4}, {14, 8}, {15, 8}};

// Samples of the code's type with values spread over its range (finite ones
// for the floating-point codes), each stored in the requested byte order.
std::vector<unsigned char> MakeSamples(const Code& code, bool big_endian) {
  std::mt19937_64 random(static_cast<std::uint64_t>(code.data_type));
  std::vector<unsigned char> bytes(code.width * kSamples);
  for (std::int32_t i = 0; i < kSamples; ++i) {
    unsigned char* sample = bytes.data() + i * code.width;
    const std::uint64_t bits = random();
    if (code.data_type == 4) {
      const float value = static_cast<float>(static_cast<std::int64_t>(bits) % 100000) / 7.0f;
      std::memcpy(sample, &value, 4);
    } else if (code.data_type == 5) {
      const double value = static_cast<double>(static_cast<std::int64_t>(bits)) / 3.0;
      std::memcpy(sample, &value, 8);
    } else {
      std::memcpy(sample, &bits, code.width);
    }
    if (big_endian) {
      for (std::size_t j = 0; j < code.width / 2; ++j) {
        std::swap(sample[j], sample[code.width - 1 - j]);
      }
    }
  }
  return bytes;
}

void Conversion(benchmark::State& state, bool wavelengths_given) {
  const Code& code = kCodes[state.range(0)];
  const auto byte_order = static_cast<std::uint8_t>(state.range(1));
  const std::vector<unsigned char> samples = MakeSamples(code, byte_order == 1);
  CSLISpectral spectrum;
  if (wavelengths_given) spectrum.wavelengths.assign(kSamples, 0.5);
  for (auto _ : state) {
    // Given: the wavelengths of the last call, moved back in.
    std::vector<double> wavelengths;
    if (wavelengths_given) wavelengths = std::move(spectrum.wavelengths);
    if (spectrum.CreateSpectral(samples.data(), code.data_type, kSamples, "", 0,
                                std::move(wavelengths), byte_order, "", 0, 0.0, "") != 1) {
      state.SkipWithError("conversion refused");
    }
    benchmark::DoNotOptimize(spectrum.values);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kSamples * std::int64_t{sizeof(double)});
  state.SetLabel("code " + std::to_string(code.data_type) + ", byte order " +
                 std::to_string(byte_order));
}

void EveryCodeAndOrder(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1}})->Unit(benchmark::kMicrosecond);
}
BENCHMARK_CAPTURE(Conversion, given, true)->Name("conversion/varnholt")->Apply(EveryCodeAndOrder);
BENCHMARK_CAPTURE(Conversion, generated, false)
    ->Name("conversion/varnholt_generated_wavelengths")
    ->Apply(EveryCodeAndOrder);

// ConvertSamples alone into an array of its own, with at most the vector set
// of the last argument (0 plain, 1 SSE2, 2 SSSE3, 3 AVX2).
void ConversionBySet(benchmark::State& state) {
  const Code& code = kCodes[state.range(0)];
  const auto byte_order = static_cast<std::uint8_t>(state.range(1));
  const auto set = static_cast<VectorSet>(state.range(2));
  if (set > BestVectorSet()) {
    state.SkipWithError("the processor lacks this vector set");
    return;
  }
  const std::vector<unsigned char> samples = MakeSamples(code, byte_order == 1);
  std::vector<double> out(kSamples);
  for (auto _ : state) {
    ConvertSamples(samples.data(), code.data_type, byte_order, kSamples, out.data(), set);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kSamples * std::int64_t{sizeof(double)});
}
// Codes 2 and 4 stand for the narrower formats, whose sets differ in the
// byte reversal only; the 8-byte formats have an AVX2 step of their own, and
// the integer ones differ in both orders (SSSE3 adds nothing to order 0).
BENCHMARK(ConversionBySet)
    ->Name("conversion/by_set")
    ->ArgsProduct({{1, 3, 4, 7, 8}, {1}, {0, 1, 2, 3}})
    ->ArgsProduct({{7, 8}, {0}, {0, 1, 3}})
    ->Unit(benchmark::kMicrosecond);

void ConversionMemcpy(benchmark::State& state) {
  const std::vector<double> source(kSamples, 1.5);
  std::vector<double> target(kSamples);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kSamples * sizeof(double));
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kSamples * std::int64_t{sizeof(double)});
}
BENCHMARK(ConversionMemcpy)->Name("conversion/memcpy")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace varnholt::bench
