// The varnholt command: checks, shows and changes ENVI headers and reads
// spectral libraries and images, through the library's own modules.

#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <string>

#include "commands/command_line.h"
#include "commands/tool_error.h"

int main(int argc, char** argv) {
  using namespace varnholt::tool;
  CLI::App app;
  DefineCommandLine(app);

  // CLI11 would only say that a subcommand is required; name the word it
  // took for one.
  if (argc > 1 && argv[1][0] != '-') {
    try {
      app.get_subcommand(argv[1]);
    } catch (const CLI::OptionNotFound&) {
      const auto subcommands = app.get_subcommands([](const CLI::App*) { return true; });
      std::string names;
      for (std::size_t i = 0; i < subcommands.size(); ++i) {
        if (i > 0) names += i + 1 == subcommands.size() ? " and " : ", ";
        names += subcommands[i]->get_name();
      }
      std::cerr << "varnholt: unknown command '" << argv[1] << "'; the commands are " << names
                << " (see varnholt --help)\n";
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
