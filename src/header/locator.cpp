#include "header/locator.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_priv.h>

#include "platform/quiet_gdal.h"

namespace varnholt {

std::string LocateHeaderFile(const char* data_path) {
  if (data_path == nullptr) return {};
  QuietGdalErrors quiet;
  GDALOpenInfo open_info(data_path, GA_ReadOnly, nullptr);
  // GDAL's file-name functions return text in a buffer that their next call
  // may reuse, so each result is copied before the next call.
  const CPLString directory = CPLGetPath(data_path);
  const CPLString file_name = CPLGetFilename(data_path);
  char** siblings = open_info.GetSiblingFiles();
  const int index = CSLFindString(siblings, CPLResetExtension(file_name, "hdr"));
  if (index < 0) return {};
  return CPLString(CPLFormFilename(directory, siblings[index], nullptr));
}

}  // namespace varnholt
