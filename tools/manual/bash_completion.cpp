/*
 * Turns the CLI11 definitions of a command into the text of a bash completion script. The
 * generated function looks for the subcommand among the words before the cursor, picks the word
 * list belonging to it and lets compgen keep the words that match what is typed. The lists are
 * fixed when the script is generated.
 */
#include "bash_completion.h"

#include <CLI/CLI.hpp>

#include <sstream>
#include <vector>

namespace varnholt::tool {
namespace {

// The names an option is typed with (--output and -o), space-separated.
std::string OptionWords(const CLI::App& command) {
  std::string words;
  for (const CLI::Option* option : command.get_options()) {
    // Positionals are not typed by name, and CLI11 hides an option whose group is empty from its
    // help.
    if (option->get_positional() || option->get_group().empty()) continue;
    for (const std::string& name : option->get_lnames()) words += " --" + name;
    for (const std::string& name : option->get_snames()) words += " -" + name;
  }
  // Each name was added with a space before it; substr(1) drops the first one.
  return words.empty() ? words : words.substr(1);
}

// A bash function name may hold no '-'.
std::string Identifier(std::string name) {
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

}  // namespace

std::string BashCompletion(const CLI::App& app) {
  const std::string name = app.get_name();
  const std::string function = "_" + Identifier(name);
  // Without a filter CLI11 returns just the subcommands found by parsing; this one accepts all
  // that are defined.
  const auto commands = app.get_subcommands([](const CLI::App*) { return true; });
  std::string command_words;
  for (const CLI::App* command : commands) {
    command_words += (command_words.empty() ? "" : " ") + command->get_name();
  }

  // The loop in the script stops before the word being completed. For `varnholt set --h` it finds
  // `set` at position 1, and `--h` is matched against the options of `set`.
  std::ostringstream out;
  out << "# bash completion for " << name << ": subcommands, their options, file names.\n"
      << function << "() {\n"
      << "  local cur=${COMP_WORDS[COMP_CWORD]} command=\"\" i words\n"
      << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      << "    case ${COMP_WORDS[i]} in\n"
      << "      -*) ;;\n"
      << "      *) command=${COMP_WORDS[i]} && break ;;\n"
      << "    esac\n"
      << "  done\n"
      << "  case $command in\n"
      << "    \"\")\n"
      << "      if [[ $cur == -* ]]; then words='" << OptionWords(app) << "'; else words='"
      << command_words << "'; fi ;;\n";
  for (const CLI::App* command : commands) {
    out << "    " << command->get_name() << ") words='" << OptionWords(*command) << "' ;;\n";
  }
  // The catch-all must follow the named branches, since bash takes the first match.
  out << "    *) return ;;\n"
      << "  esac\n"
      << "  # Past the subcommand, only a word starting with '-' is an option;\n"
      << "  # anything else is left to file name completion (complete -o default).\n"
      << "  if [[ -n $command && $cur != -* ]]; then return; fi\n"
      << "  mapfile -t COMPREPLY < <(compgen -W \"$words\" -- \"$cur\")\n"
      << "}\n"
      << "complete -o default -F " << function << " " << name << "\n";
  return out.str();
}

}  // namespace varnholt::tool
