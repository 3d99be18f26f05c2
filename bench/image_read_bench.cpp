// Reads of a 400 x 300 x 100 float32 image (48 MB) in each interleave,
// through the core's Image, against GDAL reading the same samples through
// RasterIO from a dataset it opened once, and against the floor of the whole
// read: the file's bytes read once with pread.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gdal.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_support.h"
#include "image/image_file.h"

namespace varnholt::bench {
namespace {

// WindowOf has a fixed window and pixel strides chosen for these sizes, so check it when changing
// them.
constexpr int kSamples = 400;
constexpr int kLines = 300;
constexpr int kBands = 100;
// The position here is the benchmark argument: 0 is bsq, 1 is bil, 2 is bip. The array in
// ImagePath and the DenseRange calls must cover the same three.
constexpr const char* kInterleaves[] = {"bsq", "bil", "bip"};

// The image of interleave `index`, written once for the run.
const std::string& ImagePath(int index) {
  // An empty entry means that the image is not written yet; the path is stored only after both
  // files have been.
  static std::string paths[3];
  std::string& path = paths[index];
  if (!path.empty()) return path;
  const fs::path dir = ScratchDir() / (std::string("image_") + kInterleaves[index]);
  fs::create_directories(dir);
  std::vector<float> samples(static_cast<std::size_t>(kSamples) * kLines * kBands);
  // Values run from 0 to 9972 and start again, all whole numbers that a float holds exactly. The
  // three files get the same bytes, and only the interleave line in the header changes which
  // sample a position stands for.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 9973);
  WriteFileBytes(dir / "cube.img", std::string_view(reinterpret_cast<const char*>(samples.data()),
                                                    samples.size() * sizeof(float)));
  // Byte order 0 means little-endian, which matches the floats written from memory above on a
  // little-endian host.
  WriteFileBytes(dir / "cube.hdr", "ENVI\nsamples = " + std::to_string(kSamples) +
                                       "\nlines = " + std::to_string(kLines) +
                                       "\nbands = " + std::to_string(kBands) +
                                       "\nheader offset = 0\nfile type = ENVI Standard\n"
                                       "data type = 4\ninterleave = " +
                                       kInterleaves[index] + "\nbyte order = 0\n");
  path = (dir / "cube.img").string();
  return path;
}

enum class Kind { kWhole, kBand, kPixels, kWindow };

ImageWindow WindowOf(const Image& image, Kind kind, int k) {
  switch (kind) {
    case Kind::kWhole:
      return image.Whole();
    case Kind::kBand:
      return image.Band(kBands / 2);
    case Kind::kPixels:
      return image.Pixel((k * 37) % kSamples, (k * 53) % kLines);
    case Kind::kWindow:
      return {100, 100, 64, 64, 10, 32};
  }
  return {};
}

// One pixel is too little work to time alone, so an iteration makes 1000 such reads; divide the
// reported time by 1000 for a single one.
int ReadsPerIteration(Kind kind) {
  return kind == Kind::kPixels ? 1000 : 1;
}

void Varnholt(benchmark::State& state, Kind kind) {
  const int index = static_cast<int>(state.range(0));
  // Opened before the timed loop, so the cost of parsing the header stays out of the result, as it
  // does for GDAL's dataset.
  Image image;
  if (!image.Open(ImagePath(index).c_str()).ok()) {
    state.SkipWithError("Image::Open failed");
    return;
  }
  std::vector<double> values;
  for (auto _ : state) {
    for (int k = 0; k < ReadsPerIteration(kind); ++k) {
      ImageRequest request;
      request.window = WindowOf(image, kind, k);
      // Windows of one kind have equal counts, so the buffer is allocated on the first read and
      // reused afterwards.
      values.resize(static_cast<std::size_t>(*request.window.Count()));
      // The capacity is passed in bytes, not in values: 96,000,000 for the whole image.
      if (!image.Read(request, values.data(), values.size() * sizeof(double)).ok()) {
        state.SkipWithError("Image::Read failed");
      }
      benchmark::DoNotOptimize(values.data());
    }
  }
}

void Gdal(benchmark::State& state, Kind kind) {
  const int index = static_cast<int>(state.range(0));
  const char* const drivers[] = {"ENVI", nullptr};
  GDALDatasetH dataset = GDALOpenEx(ImagePath(index).c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                    drivers, nullptr, nullptr);
  if (dataset == nullptr) {
    state.SkipWithError("GDAL could not open the image");
    return;
  }
  // Serves only to compute the windows, so that both libraries are asked for the same regions; no
  // samples are read through it.
  Image image;
  image.Open(ImagePath(index).c_str());
  std::vector<double> values;
  for (auto _ : state) {
    for (int k = 0; k < ReadsPerIteration(kind); ++k) {
      const ImageWindow w = WindowOf(image, kind, k);
      values.resize(static_cast<std::size_t>(*w.Count()));
      std::vector<int> bands;
      // GDAL numbers bands from 1 and the window from 0: a band0 of 10 with 32 bands becomes the
      // list 11 to 42.
      for (std::int64_t b = 0; b < w.bands; ++b) bands.push_back(static_cast<int>(w.band0 + b) + 1);
      // The buffer has the window's own width and height, so nothing is resampled. The three zero
      // spacings make GDAL pack the doubles pixel by pixel, then line by line, then band by band.
      if (GDALDatasetRasterIO(dataset, GF_Read, static_cast<int>(w.x0), static_cast<int>(w.y0),
                              static_cast<int>(w.width), static_cast<int>(w.height), values.data(),
                              static_cast<int>(w.width), static_cast<int>(w.height), GDT_Float64,
                              static_cast<int>(w.bands), bands.data(), 0, 0, 0) != CE_None) {
        state.SkipWithError("RasterIO failed");
      }
      benchmark::DoNotOptimize(values.data());
    }
    // GDAL keeps what it read in its block cache: each iteration starts cold,
    // as the Image's reads do.
    GDALFlushCache(dataset);
  }
  GDALClose(dataset);
}

// The floor of a whole read: the file's bytes once, and the doubles written.
void Floor(benchmark::State& state) {
  // Any of the three would do, since their data files are equal in size.
  const std::string& path = ImagePath(0);
  const std::size_t count = static_cast<std::size_t>(kSamples) * kLines * kBands;
  std::vector<float> bytes(count);
  std::vector<double> values(count);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // The header offset is 0, so the samples start at the first byte. If open fails, pread returns
    // -1 for the bad descriptor and the size check below reports that too.
    const ssize_t got = ::pread(fd, bytes.data(), count * sizeof(float), 0);
    ::close(fd);
    if (got != static_cast<ssize_t>(count * sizeof(float))) state.SkipWithError("short read");
    for (std::size_t i = 0; i < count; ++i) values[i] = bytes[i];
    benchmark::DoNotOptimize(values.data());
  }
}
BENCHMARK(Floor)->Name("image_read/floor/whole")->Unit(benchmark::kMillisecond);

// The name becomes both the capture label and, as a string, the end of the benchmark's name. The
// last Unit has no semicolon because the place of use supplies it.
#define VARNHOLT_IMAGE_BENCH(kind, name)   \
  BENCHMARK_CAPTURE(Varnholt, name, kind)  \
      ->Name("image_read/varnholt/" #name) \
      ->DenseRange(0, 2)                   \
      ->Unit(benchmark::kMillisecond);     \
  BENCHMARK_CAPTURE(Gdal, name, kind)      \
      ->Name("image_read/gdal/" #name)     \
      ->DenseRange(0, 2)                   \
      ->Unit(benchmark::kMillisecond)

VARNHOLT_IMAGE_BENCH(Kind::kWhole, whole);
VARNHOLT_IMAGE_BENCH(Kind::kBand, band);
VARNHOLT_IMAGE_BENCH(Kind::kPixels, pixels);
VARNHOLT_IMAGE_BENCH(Kind::kWindow, window);

}  // namespace
}  // namespace varnholt::bench
