#ifndef VARNHOLT_TOOLS_HEADER_FILE_H
#define VARNHOLT_TOOLS_HEADER_FILE_H

#include <string>

#include "header/locator.h"
#include "header/reader.h"
#include "header/text_encoding.h"
#include "header_scan.h"
#include "varnholt/image_header_info.h"

namespace varnholt::tool {

// What the header is wanted for; the advice for a misnamed header differs.
enum class HeaderUse {
  kHeaderOnly,  // `header`, `set`: any path the header is found from will do
  kSpectra,     // `list`, `spectrum`, `pixel`, `export`, `plot`: the data file's path
};

// A header found from a path on the command line, read by the library's
// rules, with its entries scanned for what the record does not hold.
struct HeaderFile {
  std::string given_path;   // as typed
  std::string header_path;  // the header itself
  std::string label;        // "header" when the path given is the header, else "data file"
  std::string shown_path;   // the path given, for messages
  ST_ImageHeaderInfo info;
  HeaderExtras extras;  // header offset, as the library reads it
  HeaderScan scan;
  TextEncoding encoding = TextEncoding::kUtf8;
};

// Finds and reads the header of `path` (a data file, or for kHeaderOnly the
// header itself): NAME.hdr, else the whole name plus ".hdr" (lib.sli.hdr);
// when both exist NAME.hdr is used and a note on stderr says so. Throws
// Failure with the locator's reason when there is none or it cannot be
// read: no such file, a directory, not a regular file, not an ENVI header.
// `info.image_file` is `path` as given.
HeaderFile OpenHeader(const std::string& path, HeaderUse use);

// The Failure for the locator's refusal of `path` (no such file, no header
// beside it, a directory, not a regular file, ...).
[[noreturn]] void RefuseLocated(const std::string& path, const LocatedHeader& located);
// The note on stderr that a whole-name header (lib.sli.hdr) lies beside the
// NAME.hdr that was used.
void NoteUnusedHeader(const LocatedHeader& located);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_HEADER_FILE_H
