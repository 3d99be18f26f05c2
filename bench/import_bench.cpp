// Importing 10 000 USGS splib07 spectrum files of 2151 values (generated
// copies of a sample with one ASD wavelength file beside them) against
// reading the same files' bytes once: the importer's overhead over the I/O
// it cannot avoid. The goal is at most 3x.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "import/import_set.h"

namespace varnholt::bench {
namespace {

// Also the number of spectra that ImportFolder expects back, so the folder must yield exactly this
// many.
constexpr int kFiles = 10000;
constexpr int kChannels = 2151;

// The folder of generated files, made once for the run.
const fs::path& UsgsFolder() {
  static const fs::path dir = [] {
    const fs::path folder = ScratchDir() / "usgs";
    fs::create_directories(folder);
    // A title line, then one number per line with CRLF endings. Channel 0 is 0.35 and channel 2150
    // is 0.35 + 2.150 = 2.5, the range the title gives.
    std::string wavelengths = " s07_ASD Record=19: Wavelengths ASD 0.35-2.5 microns 2151 ch\r\n";
    char line[64];
    for (int c = 0; c < kChannels; ++c) {
      std::snprintf(line, sizeof line, " %.7e\r\n", 0.35 + 0.001 * c);
      wavelengths += line;
    }
    WriteFileBytes(folder / "s07_ASD_Wavelengths_ASD_0.35-2.5_microns_2151_ch.txt", wavelengths);
    for (int f = 0; f < kFiles; ++f) {
      std::string text = " splib07a Record=" + std::to_string(18000 + f) + ": Sample " +
                         std::to_string(f) + " GDS" + std::to_string(f) + " ASDFRa AREF\r\n";
      for (int c = 0; c < kChannels; ++c) {
        // Values stay between 0.05 and 0.4499. Each file starts 7 steps after the one before, so
        // file 1 begins at 0.0507 and neighbouring files differ.
        std::snprintf(line, sizeof line, " %.7e\r\n", 0.05 + 1e-4 * ((f * 7 + c) % 4000));
        text += line;
      }
      char name[64];
      // Padding to five digits gives each file a name of its own and keeps name order equal to
      // number order.
      std::snprintf(name, sizeof name, "splib07a_Sample_%05d_ASDFRa_AREF.txt", f);
      WriteFileBytes(folder / name, text);
    }
    return folder;
  }();
  return dir;
}

// Lists the wavelength file as well, so the byte count covers 10,001 files, in whatever order the
// directory yields them.
std::vector<std::string> FilesOf(const fs::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().string());
  return files;
}

void ReadBytesOnce(benchmark::State& state) {
  const std::vector<std::string> files = FilesOf(UsgsFolder());
  // Larger than any generated file, which is about 34 kB, so one read normally takes it whole and
  // a second returns 0 to end the loop.
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    std::size_t total = 0;
    for (const std::string& file : files) {
      const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) state.SkipWithError("open failed");
      for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) total += got;
      ::close(fd);
    }
    benchmark::DoNotOptimize(total);
  }
  // Counts spectra and leaves out the wavelength file, so the rate compares directly with
  // ImportFolder's.
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(ReadBytesOnce)->Name("import/read_bytes")->Unit(benchmark::kMillisecond);

void ImportFolder(benchmark::State& state) {
  ImportRequest request;
  // Naming the folder rather than its files puts finding them inside the timed import, whereas
  // ReadBytesOnce lists them beforehand.
  request.paths = {UsgsFolder().string()};
  for (auto _ : state) {
    ImportedSpectra imported;
    ImportFailure failure;
    if (!ImportSpectra(request, imported, failure)) state.SkipWithError(failure.Text().c_str());
    // The wavelength file must not come back as a spectrum: 10,001 names would fail here just as a
    // missing file would.
    if (imported.names.size() != kFiles) state.SkipWithError("not every file imported");
    benchmark::DoNotOptimize(imported.values.data());
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(ImportFolder)->Name("import/varnholt")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnholt::bench
