#ifndef VARNHOLT_SRC_HEADER_LOCATOR_H
#define VARNHOLT_SRC_HEADER_LOCATOR_H

#include <string>

namespace varnholt {

// The header of a data file: the entry of the data file's directory whose
// name is the data file's name with its extension replaced by "hdr"
// (scene.img -> scene.hdr, scene -> scene.hdr), letter case ignored. The
// directory listing is GDAL's sibling list, so the path returned spells the
// name as the directory lists it. Only that one name is tried; scene.img.hdr
// is not looked for. Empty when there is no such entry, or when GDAL gives no
// listing (it declines for very large directories).
std::string LocateHeaderFile(const char* data_path);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_HEADER_LOCATOR_H
