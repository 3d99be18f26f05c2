#include "library_dataset.h"

#include <cstddef>
#include <cstdint>
#include <limits>

#include "header_metadata.h"
#include "platform/ascii_case.h"
#include "platform/path.h"
#include "spectral/sample_conversion.h"

namespace varnholt::gdal {
namespace {

// GDAL's type for the samples of an ENVI data type the core reads.
GDALDataType GdalTypeOf(std::int32_t data_type) {
  switch (data_type) {
    case 1:
      return GDT_Byte;
    case 2:
      return GDT_Int16;
    case 3:
      return GDT_Int32;
    case 4:
      return GDT_Float32;
    case 5:
      return GDT_Float64;
    case 12:
      return GDT_UInt16;
    case 13:
      return GDT_UInt32;
    case 14:
      return GDT_Int64;
    case 15:
      return GDT_UInt64;
    default:
      return GDT_Unknown;
  }
}

constexpr bool kBigEndianMachine = CPL_IS_LSB == 0;

// By a plain path the driver may be asked before every other driver (see
// RegisterBeforeEnvi), also for a GeoTIFF or a PNG made from a library and
// left beside its header (lib.tif finds lib.hdr). It takes such a file only
// when the header declares a library and the file is that library's data:
// it ends where the last spectrum ends, or it is called NAME.sli. A larger
// or truncated data file of another name opens through the prefix.
bool Claims(const SpectralLibraryFile& library, const Status& status, const std::string& path) {
  const bool library_header = status.ok() || status.reason == Reason::kShortData ||
                              status.reason == Reason::kUnsupportedData;
  const PathParts parts = SplitPath(path);
  const std::size_t dot = parts.name.rfind('.');
  const bool sli_name = dot != std::string_view::npos && dot > 0 &&
                        SameIgnoringAsciiCase(parts.name.substr(dot), ".sli");
  return library_header && (library.EndsWithLastSpectrum() || sli_name);
}

}  // namespace

LibraryDataset::Opening LibraryDataset::Open(const std::string& path, bool prefixed) {
  Opening opening;
  std::unique_ptr<LibraryDataset> dataset(new LibraryDataset());
  const SpectralLibraryFile& library = dataset->library_;
  opening.status = dataset->library_.Open(path.c_str());
  opening.claimed = prefixed || Claims(library, opening.status, path);
  if (!opening.status || !opening.claimed) return opening;
  const GDALDataType type = GdalTypeOf(library.info().data_type);
  // A raster has at least one column and one line; GDAL cannot show an
  // empty library.
  if (type == GDT_Unknown || library.layout().samples == 0 || library.layout().spectra == 0) {
    opening.status = Status::Fail(Reason::kUnsupportedData);
    return opening;
  }
  dataset->nRasterXSize = library.layout().samples;
  dataset->nRasterYSize = library.layout().spectra;
  dataset->eAccess = GA_ReadOnly;
  dataset->SetBand(1, new LibraryBand(*dataset, type));
  dataset->SetMetadata(EnviDomain(library).List(), "ENVI");
  if (!library.info().description.empty()) {
    dataset->SetMetadataItem("DESCRIPTION", library.info().description.c_str());
  }
  opening.dataset = std::move(dataset);
  return opening;
}

char** LibraryDataset::GetFileList() {
  CPLStringList files;
  files.AddString(GetDescription());
  files.AddString(library_.header_path().c_str());
  return files.StealList();
}

CPLErr LibraryDataset::IBuildOverviews(const char*, int, const int*, int, const int*,
                                       GDALProgressFunc, void*, CSLConstList) {
  CPLError(CE_Failure, CPLE_NotSupported,
           "%s: spectral libraries are read only; the driver builds no overviews", kDriverName);
  return CE_Failure;
}

LibraryBand::LibraryBand(LibraryDataset& dataset, GDALDataType type) : library_(dataset.library()) {
  poDS = &dataset;
  nBand = 1;
  eDataType = type;
  eAccess = GA_ReadOnly;
  nBlockXSize = dataset.GetRasterXSize();
  nBlockYSize = 1;
  // ENVI's byte order 1 is big endian, anything else little endian.
  swap_ = (library_.info().byte_order == 1) != kBigEndianMachine;
  FillSpectraTable(library_, table_);
}

CPLErr LibraryBand::IReadBlock(int, int block_y, void* buffer) {
  const std::int32_t width = library_.layout().sample_bytes;
  const std::size_t bytes =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(library_.layout().samples);
  const Status read = library_.Read(block_y, 1, buffer, bytes);
  if (!read) {
    CPLError(CE_Failure, CPLE_FileIO, "%s: spectrum %d of %s: %s", kDriverName, block_y,
             poDS->GetDescription(), StatusText(read).c_str());
    return CE_Failure;
  }
  if (swap_ && width > 1) {
    auto* samples = static_cast<unsigned char*>(buffer);
    for (std::size_t at = 0; at < bytes; at += static_cast<std::size_t>(width)) {
      ReverseBytes(samples + at, width);
    }
  }
  return CE_None;
}

double LibraryBand::GetNoDataValue(int* success) {
  const std::optional<double> value = library_.data_ignore_value();
  if (success != nullptr) *success = value.has_value();
  return value.value_or(0.0);
}

std::int64_t LibraryBand::GetNoDataValueAsInt64(int* success) {
  const std::optional<double> value = library_.data_ignore_value();
  const bool fits = value && *value >= -9223372036854775808.0 && *value < 9223372036854775808.0;
  if (success != nullptr) *success = fits;
  return fits ? static_cast<std::int64_t>(*value) : 0;
}

std::uint64_t LibraryBand::GetNoDataValueAsUInt64(int* success) {
  const std::optional<double> value = library_.data_ignore_value();
  const bool fits = value && *value >= 0.0 && *value < 18446744073709551616.0;
  if (success != nullptr) *success = fits;
  return fits ? static_cast<std::uint64_t>(*value) : 0;
}

}  // namespace varnholt::gdal
