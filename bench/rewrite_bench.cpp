// SaveENVIHeader on the 10 000-band header against reading the same header.
// The rewrite is measured without its sync to the disk (the writer's
// FileSync::kSkip) and with it; the difference is the sync's cost, reported
// on its own.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench_support.h"
#include "header/writer.h"
#include "varnholt/image_header_info.h"

namespace varnholt::bench {
namespace {

constexpr int kBands = 10000;

// A copy of the generated image in a directory of its own, rewritten once so
// that every measured save starts from the header it leaves.
const std::string& RewrittenImage() {
  static const std::string path = [] {
    const fs::path source = ImageFile(kBands);
    const fs::path dir = ScratchDir() / "rewrite";
    fs::create_directories(dir);
    const fs::path data = dir / source.filename();
    fs::copy_file(source, data, fs::copy_options::overwrite_existing);
    const fs::path header = fs::path(source).replace_extension(".hdr");
    fs::copy_file(header, dir / header.filename(), fs::copy_options::overwrite_existing);
    CImageHeaderInfo info;
    info.ReadImageHeaderInfo(data.c_str());
    info.SaveENVIHeader();
    return data.string();
  }();
  return path;
}

void Rewrite(benchmark::State& state, FileSync sync) {
  CImageHeaderInfo header;
  if (!header.ReadImageHeaderInfo(RewrittenImage().c_str())) state.SkipWithError("read failed");
  for (auto _ : state) {
    if (!SaveHeader(header, sync)) state.SkipWithError("rewrite failed");
  }
}

void RewriteWithoutSync(benchmark::State& state) {
  Rewrite(state, FileSync::kSkip);
}
BENCHMARK(RewriteWithoutSync)->Name("rewrite/varnholt_no_sync")->Unit(benchmark::kMicrosecond);

void RewriteWithSync(benchmark::State& state) {
  Rewrite(state, FileSync::kSync);
}
BENCHMARK(RewriteWithSync)->Name("rewrite/varnholt_with_sync")->Unit(benchmark::kMicrosecond);

void ReadSameHeader(benchmark::State& state) {
  for (auto _ : state) {
    CImageHeaderInfo header;
    if (!header.ReadImageHeaderInfo(RewrittenImage().c_str())) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(header.info.band_names.data());
  }
}
BENCHMARK(ReadSameHeader)->Name("rewrite/read")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace varnholt::bench
