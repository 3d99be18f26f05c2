#ifndef VARNHOLT_TOOLS_MANUAL_BASH_COMPLETION_H
#define VARNHOLT_TOOLS_MANUAL_BASH_COMPLETION_H

#include <string>

namespace CLI {
class App;
}

namespace varnholt::tool {

// A bash completion script for the command `app` defines: the subcommands
// after the command's name, each subcommand's options after a '-', and file
// names everywhere else.
std::string BashCompletion(const CLI::App& app);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_MANUAL_BASH_COMPLETION_H
