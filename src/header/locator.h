#ifndef VARNHOLT_SRC_HEADER_LOCATOR_H
#define VARNHOLT_SRC_HEADER_LOCATOR_H

#include <string>

#include "platform/status.h"

namespace varnholt {

struct LocateOptions {
  // Also try the data file's whole name plus ".hdr" (lib.sli -> lib.sli.hdr),
  // only where NAME.hdr is not there. For the command and the Python module;
  // the exported classes never look for it.
  bool also_whole_name = false;
};

struct LocatedHeader {
  // The header's path: the data file's directory part exactly as given,
  // followed by the name as the directory lists it. Set whenever a candidate
  // was listed, also when `status` then refuses it (a FIFO, say), so that a
  // message can name it.
  std::string path;
  // kNoDataFile, kIsDirectory, kNotRegularFile or kPermission for the data
  // file; kNoHeader when no candidate is listed; kIsDirectory,
  // kNotRegularFile or kPermission for the header found.
  Status status;
  // The whole-name candidate (lib.sli.hdr) as listed, whether or not it was
  // taken: a caller that did not ask for it can still say that it is there.
  std::string whole_name_path;
  bool took_whole_name = false;
  // With kNoHeader: the header that was looked for (scene.hdr), in the data
  // file's directory, for messages.
  std::string looked_for;
};

// Finds the header of the data file `data_path`: the entry of the data
// file's own directory named like the data file with its extension replaced
// by "hdr" (scene.img -> scene.hdr, scene -> scene.hdr, archive.part.dat ->
// archive.part.hdr, .profile -> .profile.hdr). A name of the same letter
// case wins; otherwise a name that differs in letter case only (ASCII) is
// taken, the first in byte order where there are several.
//
// The path is split at its last '/' and nowhere else, and any path the
// system accepts works. The data file must exist and be a regular file (a
// header's own path finds itself); it is looked at with stat and never
// opened, so a FIFO is refused without waiting. A local directory is listed
// by the locator itself, so that neither GDAL_DISABLE_READDIR_ON_OPEN nor
// GDAL's limit of 1000 entries hides a header. GDAL's virtual paths
// (/vsizip/..., /vsicurl/...) are listed through GDAL's sibling list; where
// a virtual directory gives none, the candidates are asked for by name.
// The header found must be a regular file too.
LocatedHeader LocateHeader(const char* data_path, const LocateOptions& options = {});

// The path of the header found by LocateHeader with default options, or the
// empty text when there is none or it is refused.
std::string LocateHeaderFile(const char* data_path);

}  // namespace varnholt

#endif  // VARNHOLT_SRC_HEADER_LOCATOR_H
