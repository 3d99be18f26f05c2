#ifndef VARNHOLT_TOOLS_RECORD_EDIT_H
#define VARNHOLT_TOOLS_RECORD_EDIT_H

#include <functional>
#include <string_view>

#include "header/header_text.h"
#include "header/text_encoding.h"
#include "varnholt/image_header_info.h"

namespace varnholt::tool {

// One KEY=VALUE of `varnholt set`, checked and ready to store. Texts are
// stored in the header's own encoding when they fit it (EncodeHeaderText).
struct Edit {
  const ManagedKey* row = nullptr;
  using Apply = std::function<void(ST_ImageHeaderInfo&, TextEncoding)>;
  Apply apply;
};

// Checks one KEY=VALUE and converts its value; throws UsageError naming the
// argument and what was expected. Texts may hold no braces or control
// characters (they would end or break the entry when the header is read
// again); lists are comma-separated, optionally in braces, and an empty value
// empties the list; numbers must parse whole and fit the field.
Edit ParseAssignment(std::string_view argument);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_RECORD_EDIT_H
