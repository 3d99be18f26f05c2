// Writes the manual pages of the varnholt command (varnholt.1 and
// varnholt-NAME.1 for each subcommand) and its bash completion script
// (varnholt.bash) into DIR, from the same definitions the command parses
// with. Usage: varnholt_make_manual DIR

#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <string>

#include "commands/command_line.h"
#include "manual/bash_completion.h"
#include "manual/man_page.h"
#include "varnholt/version.h"

namespace {

bool Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::cerr << "varnholt_make_manual: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace varnholt::tool;
  if (argc != 2) {
    std::cerr << "usage: varnholt_make_manual DIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  CLI::App app;
  DefineCommandLine(app);
  bool written =
      Write(dir + "/" + app.get_name() + ".1", CommandManPage(app, VARNHOLT_VERSION_STRING));
  for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    written &= Write(dir + "/" + app.get_name() + "-" + command->get_name() + ".1",
                     SubcommandManPage(app, *command, VARNHOLT_VERSION_STRING));
  }
  written &= Write(dir + "/" + app.get_name() + ".bash", BashCompletion(app));
  return written ? 0 : 1;
}
