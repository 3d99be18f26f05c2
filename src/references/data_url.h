#ifndef VARNHOLT_SRC_REFERENCES_DATA_URL_H
#define VARNHOLT_SRC_REFERENCES_DATA_URL_H

#include <optional>
#include <string>

namespace varnholt {

// The URL under which a reader of references (fsspec) finds the file that
// `path` names: a local path made absolute against the working directory
// (references are read from other directories), a /vsicurl/ path's URL,
// and /vsis3/, /vsigs/ and /vsiaz/ as s3://, gs:// and az:// URLs. Nothing
// for other virtual paths (an archive member, GDAL's memory files, a
// /vsicurl? path with options), which have no such URL.
std::optional<std::string> DataUrlOf(const std::string& path);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_REFERENCES_DATA_URL_H
