#ifndef VARNHOLT_TOOLS_HEADER_DIAGNOSIS_H
#define VARNHOLT_TOOLS_HEADER_DIAGNOSIS_H

#include <string>
#include <string_view>

#include "varnholt/image_header_info.h"

namespace varnholt::tool {

// What the header is wanted for; the advice for a misnamed header differs.
enum class HeaderUse {
  kHeaderOnly,  // `header`, `set`: any path the header is found from will do
  kSpectra,     // `list`, `spectrum`, `plot`: the path must be the data file's
};

// Reads the header that belongs to `data_path`. When there is none, throws a
// Failure whose message says why: no such file, a header named after the
// whole file name (vegSpec.sli.hdr, which the library does not look for)
// with what to do about it, a header that cannot be read, or none at all.
// `command` is the subcommand's name, used in the advice.
CImageHeaderInfo ReadHeaderOrExplain(const std::string& data_path, HeaderUse use,
                                     std::string_view command);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_HEADER_DIAGNOSIS_H
