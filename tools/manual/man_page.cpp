/*
 * Writes manual pages in roff from the names, descriptions and footers held by CLI11. Both page
 * functions append sections to one string stream in page order, starting with Header, and share
 * the helpers for options and footers. Texts from the definitions pass through Roff, while the
 * macros and font changes around them are written as they are and must not be escaped.
 */
#include "man_page.h"

#include <CLI/CLI.hpp>

#include <sstream>
#include <vector>

#include "platform/ascii_case.h"

namespace varnholt::tool {
namespace {

// Text as roff prints it: a backslash is roff's escape, '-' would be a
// hyphen (options are typed with minus signs), and a line starting with '.'
// or '\'' would be a request.
std::string Roff(const std::string& text) {
  std::string out;
  // The text may be put at the start of a line, so its first character is guarded too. The added
  // \& has no width and does not show when the text lands in mid-line: ".a-b" becomes "\&.a\-b".
  bool line_start = true;
  for (const char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    line_start = c == '\n';
  }
  return out;
}

std::string Upper(std::string_view text) {
  return AsciiUppered(text);
}

// The filter accepts everything, because nothing has been parsed here and CLI11 would otherwise
// return just the parsed subcommands.
std::vector<const CLI::App*> Subcommands(const CLI::App& app) {
  return app.get_subcommands([](const CLI::App*) { return true; });
}

// Options in the order --help lists them: positionals first.
std::vector<const CLI::Option*> Options(const CLI::App& command, bool positional) {
  return command.get_options([positional](const CLI::Option* option) {
    // Options with an empty group are hidden from --help and stay out of the manual as well.
    return option->get_positional() == positional && !option->get_group().empty();
  });
}

// The first count includes the values taken per use, so an option that takes a pair counts as
// repeating even when it is given once.
bool Repeats(const CLI::Option& option) {
  return option.get_items_expected_max() > 1 || option.get_expected_max() > 1;
}

void Header(std::ostringstream& out, const std::string& page, const std::string& version,
            const std::string& summary) {
  // The NAME section keeps page name, \- and summary on one line, the form from which whatis and
  // apropos build their index.
  out << ".TH " << Roff(Upper(page)) << " 1 \"\" \"varnholt " << Roff(version)
      << "\" \"varnholt manual\"\n"
      << ".SH NAME\n"
      << Roff(page) << " \\- " << Roff(summary) << "\n";
}

void Synopsis(std::ostringstream& out, const std::string& invocation, const CLI::App& command) {
  // .B makes the rest of its own line bold, so the line break after the invocation keeps the
  // options out of it. An optional positional NAME that repeats comes out as [NAME...], a required
  // one without brackets.
  out << ".SH SYNOPSIS\n.B " << Roff(invocation) << "\n[\\fIOPTIONS\\fR]";
  for (const CLI::Option* positional : Options(command, true)) {
    std::string name = "\\fI" + Roff(positional->get_name(true)) + "\\fR";
    if (Repeats(*positional)) name += "...";
    out << (positional->get_required() ? " " + name : " [" + name + "]");
  }
  out << "\n";
}

void OptionList(std::ostringstream& out, const std::vector<const CLI::Option*>& options) {
  for (const CLI::Option* option : options) {
    // .TP takes the next line as the tag of an indented paragraph, so names, type and markers
    // share one line and the description begins the following one.
    out << ".TP\n\\fB" << Roff(option->get_name(true, true)) << "\\fR";
    const std::string type = option->get_type_name();
    if (!type.empty()) out << " \\fI" << Roff(type) << "\\fR";
    if (Repeats(*option)) out << " ...";
    if (option->get_required()) out << " (required)";
    out << "\n" << Roff(option->get_description()) << "\n";
  }
}

// The footer's lines were broken for a terminal; roff fills them again, and
// an empty line starts a paragraph.
void Paragraphs(std::ostringstream& out, const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // A blank line becomes a macro, since roff would print it as vertical space of its own.
    if (line.empty()) {
      out << ".PP\n";
    } else {
      out << Roff(line) << "\n";
    }
  }
}

}  // namespace

std::string CommandManPage(const CLI::App& app, const std::string& version) {
  std::ostringstream out;
  const std::string name = app.get_name();
  Header(out, name, version, app.get_description());
  // .br puts the --help form on a line of its own; filling would join it to the first.
  out << ".SH SYNOPSIS\n.B " << Roff(name) << "\n\\fISUBCOMMAND\\fR [\\fIOPTIONS\\fR] ...\n"
      << ".br\n.B " << Roff(name) << "\n\\fISUBCOMMAND\\fR \\fB\\-\\-help\\fR\n"
      << ".SH DESCRIPTION\n"
      << Roff(app.get_description()) << "\n"
      << "Each subcommand has its own page, named below.\n"
      << ".SH SUBCOMMANDS\n";
  for (const CLI::App* command : Subcommands(app)) {
    out << ".TP\n\\fB" << Roff(command->get_name()) << "\\fR (\\fB" << Roff(name) << "\\-"
        << Roff(command->get_name()) << "\\fR(1))\n"
        << Roff(command->get_description()) << "\n";
  }
  out << ".SH OPTIONS\n";
  OptionList(out, Options(app, false));
  if (!app.get_footer().empty()) {
    out << ".SH NOTES\n";
    Paragraphs(out, app.get_footer());
  }
  out << ".SH SEE ALSO\n";
  const auto commands = Subcommands(app);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    // .BR alternates bold and roman and joins its arguments without a space. The space before (1)
    // therefore separates the fonts and is not printed, and the comma, left out after the last
    // page, stays roman.
    out << ".BR " << Roff(name) << "\\-" << Roff(commands[i]->get_name()) << " (1)"
        << (i + 1 < commands.size() ? "," : "") << "\n";
  }
  return out.str();
}

std::string SubcommandManPage(const CLI::App& app, const CLI::App& command,
                              const std::string& version) {
  std::ostringstream out;
  Header(out, app.get_name() + "-" + command.get_name(), version, command.get_description());
  Synopsis(out, app.get_name() + " " + command.get_name(), command);
  out << ".SH DESCRIPTION\n" << Roff(command.get_description()) << "\n";
  // The footer continues the DESCRIPTION section here, whereas the page of the whole command gives
  // it a NOTES section.
  if (!command.get_footer().empty()) {
    out << ".PP\n";
    Paragraphs(out, command.get_footer());
  }
  const auto positionals = Options(command, true);
  if (!positionals.empty()) {
    out << ".SH ARGUMENTS\n";
    OptionList(out, positionals);
  }
  out << ".SH OPTIONS\n";
  OptionList(out, Options(command, false));
  out << ".SH SEE ALSO\n.BR " << Roff(app.get_name()) << " (1)\n";
  return out.str();
}

}  // namespace varnholt::tool
