#ifndef VARNHOLT_TOOLS_MANUAL_MAN_PAGE_H
#define VARNHOLT_TOOLS_MANUAL_MAN_PAGE_H

#include <string>

namespace CLI {
class App;
}

namespace varnholt::tool {

// The manual page, in roff, of the whole command (`app`, the page
// varnholt(1), which lists the subcommands) or of one subcommand (`command`,
// the page varnholt-NAME(1)), made of the texts --help prints.
std::string CommandManPage(const CLI::App& app, const std::string& version);
std::string SubcommandManPage(const CLI::App& app, const CLI::App& command,
                              const std::string& version);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_MANUAL_MAN_PAGE_H
