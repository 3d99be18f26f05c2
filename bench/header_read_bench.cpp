// Reading an image header with 10 to 100 000 bands: the library's reader
// against GDAL's own ENVI driver opening the same dataset, and against the
// floor of what any reader built on CPLReadLine and GDAL's sibling list must
// do (list the directory, read the header's bytes once, have CPLReadLine hand
// out its lines from memory).

#include <benchmark/benchmark.h>
#include <cpl_conv.h>
#include <cpl_string.h>
#include <fcntl.h>
#include <gdal.h>
#include <gdal_priv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "varnholt/image_header_info.h"

namespace varnholt::bench {
namespace {

void HeaderReadArgs(benchmark::internal::Benchmark* b) {
  for (int bands : {10, 100, 1000, 10000, 100000}) b->Arg(bands);
  b->Unit(benchmark::kMicrosecond);
}

void HeaderReadVarnholt(benchmark::State& state) {
  const std::string& path = ImageFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CImageHeaderInfo header;
    if (!header.ReadImageHeaderInfo(path.c_str())) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(header.info.band_names.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(HeaderReadVarnholt)->Name("header_read/varnholt")->Apply(HeaderReadArgs);

void HeaderReadGdalEnvi(benchmark::State& state) {
  const std::string& path = ImageFile(static_cast<int>(state.range(0)));
  const char* const drivers[] = {"ENVI", nullptr};
  for (auto _ : state) {
    GDALDatasetH dataset =
        GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr);
    if (dataset == nullptr) {
      state.SkipWithError("GDAL could not open the dataset");
      break;
    }
    char** metadata = GDALGetMetadata(dataset, "ENVI");
    if (CSLCount(metadata) == 0) state.SkipWithError("no ENVI metadata domain");
    benchmark::DoNotOptimize(metadata);
    GDALClose(dataset);
  }
}
BENCHMARK(HeaderReadGdalEnvi)->Name("header_read/gdal_envi")->Apply(HeaderReadArgs);

// Reads the whole file with one read, as the fastest plain reader would.
std::vector<char> ReadWhole(const char* path) {
  std::vector<char> bytes;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  struct stat status {};
  if (::fstat(fd, &status) == 0) {
    bytes.resize(static_cast<std::size_t>(status.st_size));
    const ssize_t got = ::read(fd, bytes.data(), bytes.size());
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  ::close(fd);
  return bytes;
}

void HeaderReadFloor(benchmark::State& state) {
  const std::string& path = ImageFile(static_cast<int>(state.range(0)));
  const CPLString header = CPLResetExtension(path.c_str(), "hdr");
  for (auto _ : state) {
    GDALOpenInfo open_info(path.c_str(), GA_ReadOnly, nullptr);
    benchmark::DoNotOptimize(open_info.GetSiblingFiles());
    std::vector<char> bytes = ReadWhole(header.c_str());
    FILE* stream = fmemopen(bytes.data(), bytes.size(), "r");
    std::size_t lines = 0;
    while (CPLReadLine(stream) != nullptr) ++lines;
    std::fclose(stream);
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(HeaderReadFloor)->Name("header_read/floor")->Apply(HeaderReadArgs);

}  // namespace
}  // namespace varnholt::bench
