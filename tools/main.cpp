// The varnholt command: checks, shows and changes ENVI headers and reads
// spectral libraries and images, through the library's own modules.

#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>

#include "commands.h"
#include "tool_error.h"
#include "varnholt/version.h"

int main(int argc, char** argv) {
  using namespace varnholt::tool;
  CLI::App app{"Looks into ENVI headers and spectral libraries.", "varnholt"};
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

  // CLI11 would only say that a subcommand is required; name the word it
  // took for one.
  if (argc > 1 && argv[1][0] != '-') {
    try {
      app.get_subcommand(argv[1]);
    } catch (const CLI::OptionNotFound&) {
      std::cerr
          << "varnholt: unknown command '" << argv[1]
          << "'; the commands are check, header, list, spectrum, pixel, export, plot, set and "
             "make-library (see varnholt --help)\n";
      return 2;
    }
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& done) {  // --help, --version
    return app.exit(done);
  } catch (const CLI::ParseError& error) {
    // One line, as every other message of the command.
    std::cerr << "varnholt: " << error.what() << " (see varnholt --help)\n";
    return 2;
  } catch (const UsageError& error) {
    std::cerr << "varnholt: " << error.what() << "\n";
    return 2;
  } catch (const SilentFailure&) {
    return 1;
  } catch (const Failure& error) {
    std::cerr << "varnholt: " << error.what() << "\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "varnholt: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
