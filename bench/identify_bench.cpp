// The classifier's hand-tuned product on its own: the dot products of 512
// pixels (a line) with 1 000 spectra of 224 bands through DotTile (blocked in
// registers, compiled for AVX2 with FMA as well as the baseline), against the
// plain triple loop over the same arrays, the baseline it must beat.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <vector>

#include "identify/dot_kernel.h"

namespace varnholt::bench {
namespace {

constexpr std::size_t kPixels = 512;
constexpr std::size_t kSpectra = 1000;
constexpr std::size_t kBands = 224;

struct Arrays {
  std::vector<double> pixels;
  std::vector<double> spectra;
  std::vector<double> panels;
};

const Arrays& Data() {
  static const Arrays arrays = [] {
    Arrays a;
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> value(0.0, 1.0);
    for (std::size_t i = 0; i < kPixels * kBands; ++i) a.pixels.push_back(value(random));
    for (std::size_t i = 0; i < kSpectra * kBands; ++i) a.spectra.push_back(value(random));
    a.panels = MakePanels(a.spectra.data(), kSpectra, kBands);
    return a;
  }();
  return arrays;
}

void DotTiles(benchmark::State& state) {
  const Arrays& a = Data();
  const std::size_t stride = PanelCount(kSpectra) * kPanelWidth;
  std::vector<double> dots(kTileRows * stride);
  for (auto _ : state) {
    for (std::size_t p = 0; p < kPixels; p += kTileRows) {
      const double* rows[kTileRows];
      for (std::size_t r = 0; r < kTileRows; ++r) rows[r] = a.pixels.data() + (p + r) * kBands;
      DotTile(rows, a.panels.data(), PanelCount(kSpectra), kBands, dots.data(), stride);
      benchmark::DoNotOptimize(dots.data());
    }
  }
}
BENCHMARK(DotTiles)->Name("identify/dot_tile")->Unit(benchmark::kMillisecond);

void PlainLoop(benchmark::State& state) {
  const Arrays& a = Data();
  std::vector<double> dots(kSpectra);
  for (auto _ : state) {
    for (std::size_t p = 0; p < kPixels; ++p) {
      const double* x = a.pixels.data() + p * kBands;
      for (std::size_t k = 0; k < kSpectra; ++k) {
        const double* s = a.spectra.data() + k * kBands;
        double sum = 0;
        for (std::size_t b = 0; b < kBands; ++b) sum += x[b] * s[b];
        dots[k] = sum;
      }
      benchmark::DoNotOptimize(dots.data());
    }
  }
}
BENCHMARK(PlainLoop)->Name("identify/plain_loop")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnholt::bench
