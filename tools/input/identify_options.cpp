/*
 * Declares the comparison options on a command and turns their parsed values into CompareOptions.
 * The method is checked while the command line is parsed, the range only in CompareOptionsOf,
 * which must therefore run after parsing.
 */
#include "input/identify_options.h"

#include <CLI/CLI.hpp>

#include "commands/tool_error.h"

namespace varnholt::tool {

// CLI11 keeps references to these fields and fills them when it parses, so the arguments must
// outlive the parse.
void AddIdentifyOptions(CLI::App& command, IdentifyArguments& arguments) {
  command
      .add_option("--method", arguments.method,
                  "angle (spectral angle, radians) or divergence (spectral information "
                  "divergence, for non-negative spectra)")
      ->check(CLI::IsMember({"angle", "divergence"}))
      ->capture_default_str();
  command.add_flag("--continuum-removed", arguments.continuum_removed,
                   "Divide every spectrum by its continuum (upper convex hull) before comparing");
  command.add_option("--range", arguments.range,
                     "Compare only the bands in LOW:HIGH, in the library's units or with a "
                     "unit after it (2.0:2.4, 2000:2400nm)");
  command.add_option("--ignore-value", arguments.ignore_value,
                     "The library's data ignore value, for a header that declares none");
}

CompareOptions CompareOptionsOf(const IdentifyArguments& arguments) {
  CompareOptions options;
  // Every text but "divergence" means angle; the IsMember check above keeps other words from
  // getting here.
  options.method = arguments.method == "divergence" ? Method::kDivergence : Method::kAngle;
  options.continuum_removed = arguments.continuum_removed;
  // An empty range counts as not given and leaves options.range at its default.
  if (!arguments.range.empty()) {
    WavelengthRange range;
    std::string problem;
    if (!ParseWavelengthRange(arguments.range, range, problem)) throw Failure(problem);
    options.range = range;
  }
  return options;
}

std::string MethodText(Method method) {
  return method == Method::kAngle ? "spectral angle (radians)" : "spectral information divergence";
}

}  // namespace varnholt::tool
