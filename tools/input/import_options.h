#ifndef VARNHOLT_TOOLS_INPUT_IMPORT_OPTIONS_H
#define VARNHOLT_TOOLS_INPUT_IMPORT_OPTIONS_H

#include <string>
#include <vector>

#include "import/import_set.h"

namespace CLI {
class App;
}

namespace varnholt::tool {

// make-library's options for spectrum files of foreign formats.
struct ImportOptions {
  std::vector<std::string> paths;
  std::string format = "auto";
  std::string wavelengths;
  std::string fwhm;
  std::string column;
  std::string overlap = "keep";
  bool keep_percent = false;
  bool recursive = false;
  std::string resample_like;
  std::string resample_bands;
  std::string resample_srf;
};

void AddImportOptions(CLI::App& command, ImportOptions& options);

// Imports the files the options name, with a progress bar on a terminal;
// warns of each file skipped and why. Throws UsageError for options that do
// not go together and Failure, in one line, for a file that cannot be
// imported.
ImportedSpectra RunImport(const ImportOptions& options);

}  // namespace varnholt::tool

#endif  // VARNHOLT_TOOLS_INPUT_IMPORT_OPTIONS_H
