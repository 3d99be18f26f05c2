#ifndef VARNHOLT_TOOLS_ENVI_KEYS_H
#define VARNHOLT_TOOLS_ENVI_KEYS_H

#include <string>
#include <string_view>
#include <vector>

namespace varnholt::tool {

// The keys ENVI's header format defines, lower case with single blanks
// ("wavelength units"): what a misspelt key is compared with.
const std::vector<std::string>& KnownEnviKeys();

// A key as its words read: lower case, "_" and runs of blanks as one blank,
// no blanks around it ("Byte  Order" and "byte_order" give "byte order").
std::string CanonicalKey(std::string_view key);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_ENVI_KEYS_H
