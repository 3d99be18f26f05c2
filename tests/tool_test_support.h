#ifndef VARNHOLT_TESTS_TOOL_TEST_SUPPORT_H
#define VARNHOLT_TESTS_TOOL_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace varnholt::test {

// What one run of the varnholt command left behind.
struct ToolRun {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// The sample data shipped in examples/data/.
std::string SampleData(const std::string& name);

// Spectra for a small library made in a test: `names` may be shorter than
// the number of spectra.
struct LibraryContents {
  std::vector<std::vector<double>> spectra;
  std::vector<std::string> names;
  std::vector<double> wavelengths;
  std::string units = "Nanometers";
  int data_type = 4;  // 2, 4 or 5
  int byte_order = 0;
};

// Runs the command, or another program, with `args` in the test's directory
// (relative paths are taken from there), capturing both streams.
class ToolTest : public TempDirTest {
 protected:
  ToolRun Run(const std::vector<std::string>& args) const;
  ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args) const;
  // Starts a run of the command for each list of arguments, all at once, and
  // waits for every one of them.
  std::vector<ToolRun> RunTogether(const std::vector<std::vector<std::string>>& runs) const;

  // Writes NAME.sli and NAME.hdr (or NAME.sli.hdr with `whole_name_header`)
  // into the test's directory; returns the data file's name.
  std::string WriteLibrary(const std::string& name, const LibraryContents& contents,
                           bool whole_name_header = false) const;
  // Copies a file of the sample data into the test's directory.
  std::string CopySample(const std::string& name) const;
};

// The lines of a text, without their line feeds.
std::vector<std::string> Lines(const std::string& text);

}  // namespace varnholt::test

#endif  // VARNHOLT_TESTS_TOOL_TEST_SUPPORT_H
