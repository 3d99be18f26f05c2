// varnholt check PATH... [--json] [--strict]: findings about ENVI headers in
// the compiler form, for headers, data files and whole directory trees.

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "check/path_check.h"
#include "commands/commands.h"
#include "commands/tool_error.h"

namespace varnholt::tool {
namespace {

struct CheckOptions {
  std::vector<std::string> paths;
  bool json = false;
  bool strict = false;
};

void PrintText(const std::vector<Finding>& findings) {
  for (const Finding& finding : findings) std::cout << FindingText(finding) << "\n";
}

void PrintJson(const std::vector<Finding>& findings) {
  // Made an array explicitly, since a default-constructed value is null and a run without findings
  // would print "null" instead of "[]".
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const Finding& finding : findings) {
    // The ordered type keeps the keys in the order they are assigned here.
    nlohmann::ordered_json item;
    item["file"] = finding.file;
    // A line of 0 or less means the finding belongs to no line, and is written as null.
    item["line"] = finding.line > 0 ? nlohmann::ordered_json(finding.line) : nullptr;
    item["severity"] = SeverityText(finding.severity);
    item["code"] = finding.code;
    item["message"] = finding.message;
    array.push_back(std::move(item));
  }
  // File names are bytes; one that is no UTF-8 keeps the output valid JSON.
  std::cout << array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

// Prints the findings first and throws afterwards, so a failing run still shows its full output. A
// directory without headers ends the run before that, even if other paths gave findings.
void RunCheck(const CheckOptions& options) {
  CheckRun run = CheckPaths(options.paths);
  if (!run.empty_directories.empty()) {
    std::string directories;
    for (std::size_t i = 0; i < run.empty_directories.size(); ++i) {
      // Joins the names as in "a", "a or b" or "a, b or c".
      directories += (i == 0                                  ? ""
                      : i + 1 == run.empty_directories.size() ? " or "
                                                              : ", ") +
                     run.empty_directories[i];
    }
    throw UsageError("check: no headers found under " + directories);
  }
  const std::vector<Finding>& findings = run.findings;
  const std::size_t checked = run.checked;
  const auto errors = std::count_if(findings.begin(), findings.end(), [](const Finding& f) {
    return f.severity == Severity::kError;
  });
  // Whatever is not an error counts as a warning here, so a further severity would also make
  // --strict fail.
  const auto warnings = static_cast<std::ptrdiff_t>(findings.size()) - errors;
  // JSON output leaves out the summary line, so that standard output parses as a single document.
  if (options.json) {
    PrintJson(findings);
  } else {
    PrintText(findings);
    std::cout << "checked " << checked << (checked == 1 ? " header: " : " headers: ") << errors
              << (errors == 1 ? " error, " : " errors, ") << warnings
              << (warnings == 1 ? " warning\n" : " warnings\n");
  }
  // The findings already tell what is wrong, so the exception serves just to set the exit status.
  if (errors > 0 || (options.strict && warnings > 0)) throw SilentFailure();
}

}  // namespace

void AddCheckCommand(CLI::App& app) {
  // The parser writes into these options and the callback reads them after this function has
  // returned. The callback's copy of the shared pointer keeps them alive until then; a local
  // object captured by reference would dangle.
  auto options = std::make_shared<CheckOptions>();
  CLI::App* command = app.add_subcommand(
      "check", "Checks ENVI headers: one finding a line (FILE:LINE: error|warning: message).");
  command
      ->add_option("PATH", options->paths,
                   "Header files, data files (their header is checked) or directories (searched "
                   "for *.hdr)")
      ->required();
  // The key names in this help text repeat those set in PrintJson, so the two have to change
  // together.
  command->add_flag("--json", options->json,
                    "Print the findings as a JSON array (file, line, severity, code, message)");
  command->add_flag("--strict", options->strict, "Fail (exit status 1) on warnings too");
  command->footer("Exit status: 0 without errors, 1 with errors (or warnings, with --strict).");
  command->callback([options] { RunCheck(*options); });
}

}  // namespace varnholt::tool
