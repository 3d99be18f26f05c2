#ifndef VARNHOLT_SRC_HEADER_KNOWN_KEYS_H
#define VARNHOLT_SRC_HEADER_KNOWN_KEYS_H

#include <string>
#include <vector>

namespace varnholt {

// The keys ENVI's header format defines, as their words read (CanonicalKey:
// lower case with single blanks, "wavelength units"), in alphabetical order:
// what a misspelt key is compared with.
const std::vector<std::string>& KnownEnviKeys();

}  // namespace varnholt

#endif  // VARNHOLT_SRC_HEADER_KNOWN_KEYS_H
