/*
 * Writes small ENVI libraries for the tests and runs the tool on them as a child process,
 * returning its exit status and both output streams. WriteLibrary and CopySample put files into
 * the test's directory, and the runners start the child there, so tests pass bare file names.
 * Output is captured in files, not pipes, so a child can write any amount without waiting for a
 * reader. Their names begin with ".run" and are reused from call to call, so a run has to be
 * finished and read before the next call starts.
 */
#include "tool_test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

// POSIX leaves this declaration to the program. Passing environ on gives the child the environment
// of the test process.
extern char** environ;

namespace varnholt::test {
namespace {

// Any data type other than 2 and 4 is stored as an 8-byte double. For type 2 the value must fit in
// 16 bits once its fraction is cut off, since C++ does not define the conversion otherwise.
void AppendSample(std::string& bytes, double value, int data_type, int byte_order) {
  unsigned char raw[8];
  int width = 0;
  if (data_type == 2) {
    const auto v = static_cast<std::int16_t>(value);
    std::memcpy(raw, &v, width = 2);
  } else if (data_type == 4) {
    const auto v = static_cast<float>(value);
    std::memcpy(raw, &v, width = 4);
  } else {
    std::memcpy(raw, &value, width = 8);
  }
  // The test machine is little endian, as every machine the project runs on.
  for (int i = 0; i < width; ++i)
    bytes.push_back(static_cast<char>(raw[byte_order == 1 ? width - 1 - i : i]));
}

// Items are not quoted, so a comma inside a name would split it in two in the header's list.
std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

}  // namespace

std::string SampleData(const std::string& name) {
  return std::string(VARNHOLT_SAMPLE_DATA_DIR) + "/" + name;
}

ToolRun ToolTest::Run(const std::vector<std::string>& args) const {
  return RunProgram(VARNHOLT_TOOL, args);
}

ToolRun ToolTest::RunProgram(const std::string& program,
                             const std::vector<std::string>& args) const {
  const std::string out_path = Path(".run.out");
  const std::string err_path = Path(".run.err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // An empty standard input makes a child that tries to read see the end of input at once instead
  // of waiting for a terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added, so the capture files are opened before the
  // directory changes, by the same paths that the parent reads later.
  posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());

  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to the strings in argv_text, which must stay alive and unchanged until the
  // spawn has returned.
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  ToolRun run;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so strerror is given that and not errno.
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
    return run;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code and gives -1, which no normal exit can produce.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFileBytes(out_path);
  run.err = ReadFileBytes(err_path);
  fs::remove(out_path);
  fs::remove(err_path);
  return run;
}

// Starts all the children before waiting for any, so that they overlap. Results keep the order of
// runs, whichever child ends first.
std::vector<ToolRun> ToolTest::RunTogether(
    const std::vector<std::vector<std::string>>& runs) const {
  std::vector<pid_t> pids(runs.size(), -1);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::string stem = Path(".run" + std::to_string(i));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (stem + ".out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (stem + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    std::vector<std::string> argv_text = {VARNHOLT_TOOL};
    argv_text.insert(argv_text.end(), runs[i].begin(), runs[i].end());
    std::vector<char*> argv;
    for (std::string& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned =
        posix_spawn(&pids[i], VARNHOLT_TOOL, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << VARNHOLT_TOOL << ": " << std::strerror(spawned);
      // After a failed spawn the pid is unspecified. It is set back to -1 so that the second loop
      // skips it; waitpid with -1 would wait for any child and could take another run's status.
      pids[i] = -1;
    }
  }
  std::vector<ToolRun> results(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (pids[i] < 0) continue;
    int status = 0;
    waitpid(pids[i], &status, 0);
    const std::string stem = Path(".run" + std::to_string(i));
    results[i].status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    results[i].out = ReadFileBytes(stem + ".out");
    results[i].err = ReadFileBytes(stem + ".err");
    fs::remove(stem + ".out");
    fs::remove(stem + ".err");
  }
  return results;
}

std::string ToolTest::WriteLibrary(const std::string& name, const LibraryContents& contents,
                                   bool whole_name_header) const {
  const std::size_t samples = contents.spectra.empty() ? 0 : contents.spectra.front().size();
  std::string header = "ENVI\ndescription = {\n  test library}\n";
  header += "samples = " + std::to_string(samples) + "\n";
  header += "lines   = " + std::to_string(contents.spectra.size()) + "\n";
  header += "bands   = 1\nheader offset = 0\nfile type = ENVI Spectral Library\n";
  header += "data type = " + std::to_string(contents.data_type) + "\ninterleave = bsq\n";
  header += "byte order = " + std::to_string(contents.byte_order) + "\n";
  if (!contents.units.empty()) header += "wavelength units = " + contents.units + "\n";
  if (!contents.names.empty()) header += "spectra names = {\n " + Joined(contents.names) + "}\n";
  if (!contents.wavelengths.empty()) {
    std::vector<std::string> items;
    for (double w : contents.wavelengths) {
      // The stream keeps six significant digits, so a wavelength of 0.12345678 would be written as
      // 0.123457.
      std::ostringstream text;
      text << w;
      items.push_back(text.str());
    }
    header += "wavelength = {\n " + Joined(items) + "}\n";
  }
  std::string data;
  for (const auto& spectrum : contents.spectra) {
    for (double v : spectrum) AppendSample(data, v, contents.data_type, contents.byte_order);
  }
  const std::string data_name = name + ".sli";
  Write(data_name, data);
  // For the name "lib" the header becomes lib.sli.hdr or lib.hdr, the two ways of pairing a header
  // with its data.
  Write(whole_name_header ? data_name + ".hdr" : name + ".hdr", header);
  return data_name;
}

std::string ToolTest::CopySample(const std::string& name) const {
  fs::copy_file(SampleData(name), Path(name), fs::copy_options::overwrite_existing);
  return name;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final line break adds no empty line, while blank lines in between are kept: "a\n\nb\n" gives
  // three lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace varnholt::test
