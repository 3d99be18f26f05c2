// Every spectrum of a 2 000 x 2 000 float32 spectral library, read with
// ReadSpecData and converted with CreateSpectral, by index and by name,
// against GDAL reading the same rows through RasterIO from a dataset it
// opened once. Per call, ReadSpecData is set against what it cannot avoid:
// reading the header, and reading the spectrum's bytes once.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gdal.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_support.h"
#include "varnholt/image_header_info.h"
#include "varnholt/sli_spectral.h"

namespace varnholt::bench {
namespace {

constexpr int kSamples = 2000;
constexpr int kSpectra = 2000;
constexpr std::int32_t kFloat32 = 4;

void WholeLibrary(benchmark::State& state, bool by_name) {
  const std::string& path = LibraryFile(kSamples, kSpectra);
  CImageHeaderInfo header;
  header.ReadImageHeaderInfo(path.c_str());
  std::vector<std::string> names;
  for (int k = 0; k < kSpectra; ++k) names.push_back(SpectrumName(k));
  std::vector<float> buffer(kSamples);
  CSLISpectral reader;
  CSLISpectral spectrum;
  for (auto _ : state) {
    for (int k = 0; k < kSpectra; ++k) {
      const std::int32_t read =
          by_name ? reader.ReadSpecData(path.c_str(), buffer.data(), 4, -1, names[k].c_str())
                  : reader.ReadSpecData(path.c_str(), buffer.data(), 4, k, nullptr);
      if (read != 1) state.SkipWithError("ReadSpecData failed");
      spectrum.CreateSpectral(buffer.data(), kFloat32, kSamples, "", 0, header.info.wavelength,
                              header.info.byte_order, "", 0, 0.0, names[k]);
      benchmark::DoNotOptimize(spectrum.values);
    }
  }
  state.SetItemsProcessed(state.iterations() * kSpectra);
}

void LibraryByIndex(benchmark::State& state) {
  WholeLibrary(state, false);
}
BENCHMARK(LibraryByIndex)
    ->Name("spectral_library/varnholt_by_index")
    ->Unit(benchmark::kMillisecond);

void LibraryByName(benchmark::State& state) {
  WholeLibrary(state, true);
}
BENCHMARK(LibraryByName)->Name("spectral_library/varnholt_by_name")->Unit(benchmark::kMillisecond);

void LibraryGdal(benchmark::State& state) {
  const std::string& path = LibraryFileForGdal(kSamples, kSpectra);
  const char* const drivers[] = {"ENVI", nullptr};
  std::vector<double> row(kSamples);
  for (auto _ : state) {
    GDALDatasetH dataset =
        GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr);
    if (dataset == nullptr) {
      state.SkipWithError("GDAL could not open the library");
      break;
    }
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    for (int k = 0; k < kSpectra; ++k) {
      if (GDALRasterIO(band, GF_Read, 0, k, kSamples, 1, row.data(), kSamples, 1, GDT_Float64, 0,
                       0) != CE_None) {
        state.SkipWithError("RasterIO failed");
      }
      benchmark::DoNotOptimize(row.data());
    }
    GDALClose(dataset);
  }
  state.SetItemsProcessed(state.iterations() * kSpectra);
}
BENCHMARK(LibraryGdal)->Name("spectral_library/gdal_rasterio")->Unit(benchmark::kMillisecond);

// One ReadSpecData call, the spectra taken in turn.
void ReadSpecDataCall(benchmark::State& state) {
  const std::string& path = LibraryFile(kSamples, kSpectra);
  std::vector<float> buffer(kSamples);
  CSLISpectral reader;
  int k = 0;
  for (auto _ : state) {
    if (reader.ReadSpecData(path.c_str(), buffer.data(), 4, k, nullptr) != 1) {
      state.SkipWithError("ReadSpecData failed");
    }
    benchmark::DoNotOptimize(buffer.data());
    k = (k + 1) % kSpectra;
  }
}
BENCHMARK(ReadSpecDataCall)
    ->Name("spectral_library/read_spec_data_call")
    ->Unit(benchmark::kMicrosecond);

// What every such call must do: read the header on a fresh object, and read
// the spectrum's bytes with one open, read and close.
void HeaderAndSpectrumRead(benchmark::State& state) {
  const std::string& path = LibraryFile(kSamples, kSpectra);
  std::vector<float> buffer(kSamples);
  const std::size_t bytes = kSamples * sizeof(float);
  int k = 0;
  for (auto _ : state) {
    CImageHeaderInfo header;
    if (!header.ReadImageHeaderInfo(path.c_str())) state.SkipWithError("header read failed");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t got = ::pread(fd, buffer.data(), bytes, static_cast<off_t>(k * bytes));
    ::close(fd);
    if (got != static_cast<ssize_t>(bytes)) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.data());
    k = (k + 1) % kSpectra;
  }
}
BENCHMARK(HeaderAndSpectrumRead)
    ->Name("spectral_library/header_and_spectrum_read")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace varnholt::bench
