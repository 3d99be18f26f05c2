#ifndef VARNHOLT_TOOLS_COMMANDS_H
#define VARNHOLT_TOOLS_COMMANDS_H

namespace CLI {
class App;
}

namespace varnholt::tool {

// Each adds one subcommand, with its options and the callback that runs it,
// to the varnholt command. The callbacks report failures by throwing
// Failure or UsageError (tool_error.h).
void AddCheckCommand(CLI::App& app);
void AddHeaderCommand(CLI::App& app);
void AddListCommand(CLI::App& app);
void AddSpectrumCommand(CLI::App& app);
void AddPixelCommand(CLI::App& app);
void AddExportCommand(CLI::App& app);
void AddPlotCommand(CLI::App& app);
void AddSetCommand(CLI::App& app);
void AddMakeLibraryCommand(CLI::App& app);
void AddResampleCommand(CLI::App& app);
void AddMatchCommand(CLI::App& app);
void AddClassifyCommand(CLI::App& app);
void AddReferencesCommand(CLI::App& app);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_COMMANDS_H
