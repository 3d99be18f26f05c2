/*
 * Sets the name, description and version flag of the varnholt parser, demands exactly one
 * subcommand, and lets the Add functions of the command files register their subcommands on the
 * same app; parsing is left to the caller.
 */
#include "commands/command_line.h"

#include <CLI/CLI.hpp>

#include "commands/commands.h"
#include "varnholt/version.h"

namespace varnholt::tool {

void DefineCommandLine(CLI::App& app) {
  app.description("Looks into ENVI headers and spectral libraries.");
  app.name("varnholt");
  app.set_version_flag("--version", VARNHOLT_VERSION_STRING);
  app.require_subcommand(1);
  AddCheckCommand(app);
  AddHeaderCommand(app);
  AddListCommand(app);
  AddSpectrumCommand(app);
  AddPixelCommand(app);
  AddExportCommand(app);
  AddPlotCommand(app);
  AddSetCommand(app);
  AddMakeLibraryCommand(app);
  AddResampleCommand(app);
  AddMatchCommand(app);
  AddClassifyCommand(app);
  AddReferencesCommand(app);
}

}  // namespace varnholt::tool
