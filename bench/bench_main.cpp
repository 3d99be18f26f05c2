#include <benchmark/benchmark.h>
#include <cpl_conv.h>
#include <gdal.h>

int main(int argc, char** argv) {
  GDALAllRegister();
  // GDAL refuses datasets of more than 65 536 bands unless told otherwise;
  // the largest generated header has 100 000.
  CPLSetConfigOption("GDAL_MAX_BAND_COUNT", "1000000");
  CPLPushErrorHandler(CPLQuietErrorHandler);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CPLPopErrorHandler();
  GDALDestroy();
  return 0;
}
