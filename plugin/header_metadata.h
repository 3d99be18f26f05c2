#ifndef VARNHOLT_PLUGIN_HEADER_METADATA_H
#define VARNHOLT_PLUGIN_HEADER_METADATA_H

#include <cpl_string.h>
#include <gdal_rat.h>

#include "spectral/library_file.h"

namespace varnholt::gdal {

// The header's entries as GDAL's ENVI driver gives those of an image in its
// "ENVI" metadata domain: KEY=VALUE with the key's blanks as "_", the value
// as written (braces kept, continuation lines joined), the last entry of a
// key winning.
CPLStringList EnviDomain(const SpectralLibraryFile& library);

// The spectra as an attribute table: one row per spectrum, in library order,
// with a "name" column (UTF-8; empty where the header names fewer spectra).
void FillSpectraTable(const SpectralLibraryFile& library, GDALDefaultRasterAttributeTable& table);

}  // namespace varnholt::gdal

#endif  // VARNHOLT_PLUGIN_HEADER_METADATA_H
