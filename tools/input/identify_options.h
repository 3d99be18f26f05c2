#ifndef VARNHOLT_TOOLS_INPUT_IDENTIFY_OPTIONS_H
#define VARNHOLT_TOOLS_INPUT_IDENTIFY_OPTIONS_H

#include <optional>
#include <string>

#include "identify/references.h"

namespace CLI {
class App;
}

namespace varnholt::tool {

// The options match and classify share: how spectra are compared, and the
// library's data ignore value.
struct IdentifyArguments {
  std::string method = "angle";
  bool continuum_removed = false;
  std::string range;
  std::optional<double> ignore_value;
};

void AddIdentifyOptions(CLI::App& command, IdentifyArguments& arguments);

// The comparison the arguments ask for; throws Failure for a range that does
// not parse.
CompareOptions CompareOptionsOf(const IdentifyArguments& arguments);

// What the method's scores are, for headings: "spectral angle (radians)".
std::string MethodText(Method method);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_INPUT_IDENTIFY_OPTIONS_H
