// The GDAL plugin: registration, identification and opening.

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>

#include <string>
#include <string_view>
#include <vector>

#include "driver.h"
#include "library_dataset.h"
#include "platform/ascii_case.h"
#include "platform/path.h"
#include "platform/vsi_file.h"

namespace varnholt::gdal {
namespace {

constexpr std::string_view kPrefix = "ENVISLI:";

bool HasPrefix(const char* filename) {
  return std::string_view(filename).substr(0, kPrefix.size()) == kPrefix;
}

// A cheap first look, made for every file GDAL opens while this driver is
// asked before others: only a file with a possible header beside it can be
// a library. GDAL's list of a local directory tells; where GDAL has none
// (too many entries, or told not to list) and on virtual file systems, whose
// lists may be missing or stale, the core's locator decides in Open.
int Identify(GDALOpenInfo* info) {
  if (HasPrefix(info->pszFilename)) return TRUE;
  if (info->fpL == nullptr) return FALSE;
  if (IsVirtualPath(info->pszFilename)) return GDAL_IDENTIFY_UNKNOWN;
  char** siblings = info->GetSiblingFiles();
  if (siblings == nullptr) return GDAL_IDENTIFY_UNKNOWN;
  const PathParts parts = SplitPath(info->pszFilename);
  const std::string header = ReplaceExtension(parts.name, "hdr");
  const std::string whole_name = std::string(parts.name) + ".hdr";
  for (char** sibling = siblings; *sibling != nullptr; ++sibling) {
    if (SameIgnoringAsciiCase(*sibling, header) ||
        SameIgnoringAsciiCase(*sibling, whole_name)) {
      return GDAL_IDENTIFY_UNKNOWN;
    }
  }
  return FALSE;
}

GDALDataset* Open(GDALOpenInfo* info) {
  if (Identify(info) == FALSE) return nullptr;
  const bool prefixed = HasPrefix(info->pszFilename);
  const std::string path = prefixed ? info->pszFilename + kPrefix.size() : info->pszFilename;
  LibraryDataset::Opening opening = LibraryDataset::Open(path, prefixed);
  // A file that is no library's data is left to the other drivers, silently.
  if (!opening.claimed) return nullptr;
  if (opening.dataset == nullptr) {
    CPLError(CE_Failure, CPLE_OpenFailed, "%s: %s: %s", kDriverName, path.c_str(),
             StatusText(opening.status).c_str());
    return nullptr;
  }
  std::unique_ptr<LibraryDataset> dataset = std::move(opening.dataset);
  if (info->eAccess == GA_Update) {
    CPLError(CE_Failure, CPLE_NotSupported,
             "%s: %s: spectral libraries are opened read only; 'varnholt make-library' writes "
             "them",
             kDriverName, path.c_str());
    return nullptr;
  }
  dataset->SetDescription(info->pszFilename);
  return dataset.release();
}

// Registers `driver` just before GDAL's ENVI driver, which refuses every
// spectral library with an error that ends GDAL's search: ENVI and every
// driver after it are taken out and put back after this one, in their
// order. Where GDAL then reorders its drivers by the plugin directory's
// drivers.ini, a driver that file does not list goes first anyway.
void RegisterBeforeEnvi(GDALDriverManager& manager, GDALDriver* driver) {
  std::vector<GDALDriver*> later;
  bool from_envi = false;
  for (int i = 0; i < manager.GetDriverCount(); ++i) {
    GDALDriver* registered = manager.GetDriver(i);
    from_envi = from_envi || EQUAL(registered->GetDescription(), "ENVI");
    if (from_envi) later.push_back(registered);
  }
  for (GDALDriver* moved : later) manager.DeregisterDriver(moved);
  manager.RegisterDriver(driver);
  for (GDALDriver* moved : later) manager.RegisterDriver(moved);
}

}  // namespace
}  // namespace varnholt::gdal

extern "C" __attribute__((visibility("default"))) void GDALRegister_ENVISLI() {
  using namespace varnholt::gdal;
  if (!GDAL_CHECK_VERSION(kDriverName)) return;
  GDALDriverManager* manager = GetGDALDriverManager();
  if (manager->GetDriverByName(kDriverName) != nullptr) return;

  auto* driver = new GDALDriver();
  driver->SetDescription(kDriverName);
  driver->SetMetadataItem(GDAL_DCAP_RASTER, "YES");
  driver->SetMetadataItem(GDAL_DMD_LONGNAME, "ENVI spectral library (read only)");
  driver->SetMetadataItem(GDAL_DMD_EXTENSIONS, "sli");
  driver->SetMetadataItem(GDAL_DMD_CONNECTION_PREFIX, "ENVISLI:");
  driver->SetMetadataItem(GDAL_DCAP_VIRTUALIO, "YES");
  driver->pfnIdentify = Identify;
  driver->pfnOpen = Open;
  RegisterBeforeEnvi(*manager, driver);
}

extern "C" __attribute__((visibility("default"))) void GDALRegisterMe() {
  GDALRegister_ENVISLI();
}
