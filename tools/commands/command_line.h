#ifndef VARNHOLT_TOOLS_COMMAND_LINE_H
#define VARNHOLT_TOOLS_COMMAND_LINE_H

namespace CLI {
class App;
}

namespace varnholt::tool {

// Defines the whole varnholt command line on `app`: its subcommands, their
// options, help texts and callbacks. The command parses with it, and the
// manual pages and the shell completion are generated from it, so that all
// three say the same.
void DefineCommandLine(CLI::App& app);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_COMMAND_LINE_H
