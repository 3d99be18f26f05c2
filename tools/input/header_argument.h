#ifndef VARNHOLT_TOOLS_INPUT_HEADER_ARGUMENT_H
#define VARNHOLT_TOOLS_INPUT_HEADER_ARGUMENT_H

#include <string>

#include "header/header_document.h"
#include "varnholt/image_header_info.h"

namespace varnholt::tool {

// What the header is wanted for; the advice for a misnamed header differs.
enum class HeaderUse {
  kHeaderOnly,  // `header`, `set`: any path the header is found from will do
  kSpectra,     // `list`, `spectrum`, `pixel`, `export`, `plot`: the data file's path
};

// A header found from a path on the command line and read once by the core
// (OpenHeaderDocument): the record, the entries and the extras all come
// from the same bytes.
struct HeaderFile {
  std::string given_path;   // as typed
  std::string header_path;  // the header itself
  std::string label;        // "header" when the path given is the header, else "data file"
  std::string shown_path;   // the path given, for messages
  HeaderDocument document;
  ST_ImageHeaderInfo info;  // document.info; image_file is the path given
  TextEncoding encoding = TextEncoding::kUtf8;
};

// Opens the header of `path` (a data file, or for kHeaderOnly the header
// itself); when both NAME.hdr and NAME.ext.hdr exist, a note on stderr says
// which is used. Throws Failure with the core's reason, as a sentence about
// the file it concerns: no such file, a directory, not a regular file, no
// header, not an ENVI header.
HeaderFile OpenHeader(const std::string& path, HeaderUse use);

// The Failure for a file the core could not open: "no such file: PATH",
// "PATH is a directory", "PATH is not a regular file", else "cannot read
// PATH: " and the core's reason.
[[noreturn]] void RefuseFile(const std::string& path, const Status& status);
// The Failure for the locator's refusal of `path` (no such file, no header
// beside it, a directory, not a regular file, ...).
[[noreturn]] void RefuseLocated(const std::string& path, const LocatedHeader& located);
// The note on stderr that a whole-name header (lib.sli.hdr) lies beside the
// NAME.hdr that was used.
void NoteUnusedHeader(const LocatedHeader& located);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_INPUT_HEADER_ARGUMENT_H
