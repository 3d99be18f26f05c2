/*
 * Keeps a fixed list of header keys and rewrites a key into the spelling that list uses, so that
 * the two can be compared as plain strings. The list is built once and handed out by reference,
 * and the rewriting works in a single pass that depends neither on the list nor on earlier calls.
 */
#include "envi_keys.h"

#include <cctype>

namespace varnholt::tool {

const std::vector<std::string>& KnownEnviKeys() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference. Each entry must already be in the form CanonicalKey returns: an entry written
  // "byte_order" would never equal the canonical "byte order".
  static const std::vector<std::string> keys = {"acquisition time",
                                                "band names",
                                                "bands",
                                                "bbl",
                                                "byte order",
                                                "class lookup",
                                                "class names",
                                                "classes",
                                                "cloud cover",
                                                "complex function",
                                                "coordinate system string",
                                                "data gain values",
                                                "data ignore value",
                                                "data offset values",
                                                "data reflectance gain values",
                                                "data reflectance offset values",
                                                "data type",
                                                "default bands",
                                                "default stretch",
                                                "dem band",
                                                "dem file",
                                                "description",
                                                "file type",
                                                "fwhm",
                                                "geo points",
                                                "header offset",
                                                "interleave",
                                                "lines",
                                                "map info",
                                                "pixel size",
                                                "projection info",
                                                "read procedures",
                                                "reflectance scale factor",
                                                "rpc info",
                                                "samples",
                                                "security tag",
                                                "sensor type",
                                                "solar irradiance",
                                                "spectra names",
                                                "sun azimuth",
                                                "sun elevation",
                                                "wavelength",
                                                "wavelength units",
                                                "x start",
                                                "y start",
                                                "z plot average",
                                                "z plot range",
                                                "z plot titles"};
  return keys;
}

// A separator is not written when it is met but only remembered, and goes out as one blank before
// the next other character. For "_Byte__Order " the first "_" is dropped, the two in the middle
// become one blank, and the last blank is never written, which gives "byte order". An empty key,
// or one of separators alone, gives an empty string.
std::string CanonicalKey(std::string_view key) {
  std::string canonical;
  bool blank = false;
  for (char c : key) {
    // Only these three characters separate words; a carriage return or other control character
    // stays in the key.
    if (c == ' ' || c == '_' || c == '\t') {
      // While nothing has been written yet this stays false, which is what drops leading
      // separators.
      blank = !canonical.empty();
      continue;
    }
    if (blank) canonical += ' ';
    blank = false;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, and a byte above 127 is negative where char is signed.
    canonical += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return canonical;
}

}  // namespace varnholt::tool
