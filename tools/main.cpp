// The varnholt command: looks into ENVI headers and spectral libraries
// through the library's public interface, the way any program using it would.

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
  AddHeaderCommand(app);
  AddListCommand(app);
  AddSpectrumCommand(app);
  AddPlotCommand(app);
  AddSetCommand(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& done) {  // --help, --version
    return app.exit(done);
  } catch (const CLI::ParseError& error) {
    app.exit(error);
    return 2;
  } catch (const UsageError& error) {
    std::cerr << "varnholt: " << error.what() << "\n";
    return 2;
  } catch (const Failure& error) {
    std::cerr << "varnholt: " << error.what() << "\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "varnholt: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
