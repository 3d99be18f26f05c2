// Arbitrary header and data bytes for a spectral library, opened through the
// GDAL driver by its prefix and by a plain path, as GDAL applications open
// it. The input is the header, a NUL byte and the data file's bytes. An open
// succeeds or raises exactly one error; a dataset is as large as the header
// says, its samples are the data file's bytes after the header offset (in
// the machine's byte order), its table has a row per spectrum, and success
// leaves no error behind.

#include <cpl_error.h>
#include <gdal_priv.h>
#include <gdal_rat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver.h"
#include "fuzz_support.h"
#include "header/reader.h"
#include "spectral/sample_conversion.h"

namespace {

// Datasets larger than this are opened but not read whole.
constexpr std::int64_t kLargestRead = 1 << 22;

int g_errors = 0;
void CPL_STDCALL CountErrors(CPLErr type, CPLErrorNum, const char*) {
  if (type >= CE_Failure) ++g_errors;
}

void CheckDataset(GDALDataset& dataset, const std::string& path, std::string_view file) {
  ST_ImageHeaderInfo info;
  varnholt::HeaderExtras extras;
  varnholt::LocateOptions locate;
  locate.also_whole_name = true;
  FUZZ_CHECK(varnholt::ReadHeader(path.c_str(), info, &extras, locate).ok());
  FUZZ_CHECK(dataset.GetRasterXSize() == info.samples);
  FUZZ_CHECK(dataset.GetRasterYSize() == info.lines);
  FUZZ_CHECK(dataset.GetRasterCount() == 1);
  GDALRasterBand* band = dataset.GetRasterBand(1);
  const GDALRasterAttributeTable* table = band->GetDefaultRAT();
  FUZZ_CHECK(table != nullptr && table->GetRowCount() == info.lines);
  for (int row = 0; row < table->GetRowCount() && row < 4; ++row) {
    FUZZ_CHECK(table->GetValueAsString(row, 0) != nullptr);
  }
  FUZZ_CHECK(dataset.GetMetadata("ENVI") != nullptr);
  int has_no_data = 0;
  band->GetNoDataValue(&has_no_data);

  const std::int32_t width = varnholt::SampleWidth(info.data_type);
  FUZZ_CHECK(width == GDALGetDataTypeSizeBytes(band->GetRasterDataType()));
  const std::int64_t bytes = std::int64_t{width} * info.samples * info.lines;
  const std::int64_t offset = extras.header_offset.value_or(0);
  FUZZ_CHECK(offset >= 0 && offset + bytes <= static_cast<std::int64_t>(file.size()));
  if (bytes > kLargestRead) return;
  std::vector<unsigned char> samples(static_cast<std::size_t>(bytes));
  FUZZ_CHECK(band->RasterIO(GF_Read, 0, 0, info.samples, info.lines, samples.data(), info.samples,
                            info.lines, band->GetRasterDataType(), 0, 0, nullptr) == CE_None);
  std::string want(file.substr(static_cast<std::size_t>(offset), samples.size()));
  if ((info.byte_order == 1) == (CPL_IS_LSB != 0)) {
    for (std::size_t at = 0; at < want.size(); at += static_cast<std::size_t>(width)) {
      varnholt::ReverseBytes(want.data() + at, width);
    }
  }
  FUZZ_CHECK(std::memcmp(samples.data(), want.data(), want.size()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnholt::fuzz;
  static const bool registered = [] {
    GDALAllRegister();
    GDALRegister_ENVISLI();
    return true;
  }();
  static_cast<void>(registered);
  static const ScratchDir dir;
  static const std::string path = dir.Path("library.sli");
  const std::string_view input = AsText(data, size);
  const std::size_t nul = input.find('\0');
  const std::string_view header = input.substr(0, nul);
  const std::string_view file =
      nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  WriteFileBytes(dir.Path("library.hdr"), header);
  WriteFileBytes(path, file);

  for (const std::string& name : {"ENVISLI:" + path, path}) {
    SetFailureContext(name);
    CPLErrorReset();
    g_errors = 0;
    CPLPushErrorHandler(CountErrors);
    std::unique_ptr<GDALDataset> dataset(
        GDALDataset::Open(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    const bool ours =
        dataset != nullptr && std::strcmp(dataset->GetDriver()->GetDescription(), "ENVISLI") == 0;
    if (ours) {
      FUZZ_CHECK(g_errors == 0);
      CheckDataset(*dataset, path, file);
      FUZZ_CHECK(CPLGetLastErrorType() == CE_None);
    } else if (name != path) {
      FUZZ_CHECK(dataset == nullptr && g_errors == 1);
    }
    dataset.reset();
    CPLPopErrorHandler();
  }
  return 0;
}
