#ifndef VARNHOLT_PLUGIN_LIBRARY_DATASET_H
#define VARNHOLT_PLUGIN_LIBRARY_DATASET_H

#include <gdal_pam.h>
#include <gdal_priv.h>
#include <gdal_rat.h>

#include <memory>
#include <string>

#include "spectral/library_file.h"

namespace varnholt::gdal {

// The driver's short name, also the prefix of "ENVISLI:path".
inline constexpr const char* kDriverName = "ENVISLI";

// A spectral library as a read-only raster of one band: one line per
// spectrum, one column per sample, in the stored data type.
class LibraryDataset final : public GDALDataset {
 public:
  // The library opened by the core, or null with the core's reason.
  // `claimed` says whether the file is this driver's to open or to refuse:
  // always when it was asked for by the prefix, otherwise only for a file
  // that is a library's data file (see Claims).
  struct Opening {
    std::unique_ptr<LibraryDataset> dataset;
    Status status;
    bool claimed = false;
  };
  static Opening Open(const std::string& path, bool prefixed);

  char** GetFileList() override;
  SpectralLibraryFile& library() { return library_; }

 protected:
  CPLErr IBuildOverviews(const char*, int, const int*, int, const int*, GDALProgressFunc, void*,
                         CSLConstList) override;

 private:
  LibraryDataset() = default;
  SpectralLibraryFile library_;
};

// The band: one block per spectrum, its names in the attribute table, the
// data ignore value as its no-data value.
class LibraryBand final : public GDALRasterBand {
 public:
  LibraryBand(LibraryDataset& dataset, GDALDataType type);

  double GetNoDataValue(int* success) override;
  std::int64_t GetNoDataValueAsInt64(int* success) override;
  std::uint64_t GetNoDataValueAsUInt64(int* success) override;
  GDALRasterAttributeTable* GetDefaultRAT() override { return &table_; }

 protected:
  CPLErr IReadBlock(int block_x, int block_y, void* buffer) override;

 private:
  SpectralLibraryFile& library_;
  GDALDefaultRasterAttributeTable table_;
  bool swap_ = false;  // the header's byte order is not the machine's
};

}  // namespace varnholt::gdal

#endif  // VARNHOLT_PLUGIN_LIBRARY_DATASET_H
