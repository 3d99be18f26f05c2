// Headers whose sizes promise more than their data files hold, or whose
// products pass 64 bits: every face refuses them at once, naming the file's
// size, before anything of the promised size is allocated. Each case runs in
// a child under a memory ceiling: RLIMIT_AS 1 GiB above this process's
// usage in the plain build, and the sanitizer allocator's own size limit
// (with failure fatal) under AddressSanitizer, where RLIMIT_AS cannot work.
// An allocation made before the size check thus fails the case instead of
// passing by luck of the machine's memory.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tool_test_support.h"

namespace varnholt::test {
namespace {

constexpr std::uint64_t kHeadroom = std::uint64_t{1} << 30;
constexpr unsigned kSecondsPerCase = 30;   // a case that loops is killed, and fails
constexpr rlim_t kOutputBytes = 64 << 20;  // and so is one that writes rows without end

std::uint64_t VirtualMemoryInUse() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

class ExhaustionTest : public ToolTest {
 protected:
  // Runs `argv` in the test's directory in a child with the ceilings above.
  ToolRun RunLimited(const std::vector<std::string>& argv) const {
    const std::string out_path = Path(".run.out");
    const std::string err_path = Path(".run.err");
    std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
    asan += (asan.empty() ? "" : ":") + std::string("allocator_may_return_null=0:") +
            "max_allocation_size_mb=" + std::to_string(kHeadroom >> 20);
    const std::uint64_t ceiling = VirtualMemoryInUse() + kHeadroom;
    std::vector<char*> args;
    std::vector<std::string> text = argv;
    for (std::string& arg : text) args.push_back(arg.data());
    args.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
      const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int in = ::open("/dev/null", O_RDONLY);
      if (out < 0 || err < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
          ::dup2(err, 2) < 0 || ::chdir(dir_.c_str()) != 0) {
        _exit(125);
      }
      if (!kAddressSanitizer) {
        const rlimit memory{ceiling, ceiling};
        if (::setrlimit(RLIMIT_AS, &memory) != 0) _exit(125);
      }
      const rlimit output{kOutputBytes, kOutputBytes};
      ::setrlimit(RLIMIT_FSIZE, &output);
      ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
      ::setenv("OPENBLAS_NUM_THREADS", "1", 1);
      ::alarm(kSecondsPerCase);  // kept across exec
      ::execv(args[0], args.data());
      _exit(127);
    }
    ToolRun run;
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
      ADD_FAILURE() << "cannot run " << argv[0];
      return run;
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (WIFSIGNALED(status))
      run.err = "killed by signal " + std::to_string(WTERMSIG(status)) + "\n";
    run.out = ReadFileBytes(out_path);
    run.err += ReadFileBytes(err_path);
    fs::remove(out_path);
    fs::remove(err_path);
    return run;
  }
};

struct File {
  std::string name;
  std::string bytes;
};

// A library header of `samples` x `lines` float32 samples (or another type).
std::string LibraryHeader(const std::string& samples, const std::string& lines,
                          const std::string& data_type = "4") {
  return "ENVI\nsamples = " + samples + "\nlines = " + lines +
         "\nbands = 1\nheader offset = 0\nfile type = ENVI Spectral Library\ndata type = " +
         data_type + "\ninterleave = bsq\nbyte order = 0\n";
}

std::string ImageHeader(const std::string& samples, const std::string& lines,
                        const std::string& bands, const std::string& interleave,
                        const std::string& data_type) {
  return "ENVI\nsamples = " + samples + "\nlines = " + lines + "\nbands = " + bands +
         "\nheader offset = 0\nfile type = ENVI Standard\ndata type = " + data_type +
         "\ninterleave = " + interleave + "\nbyte order = 0\n";
}

const std::string kMax = "2147483647";
// 2147483647 float32 samples in one spectrum: 8 GiB, over 64 bytes.
const std::vector<File> kWideLibrary = {{"big.hdr", LibraryHeader(kMax, "1")},
                                        {"big.sli", std::string(64, '\0')}};
const char* const kWideRefusal =
    "varnholt: big.sli holds 64 bytes; its header describes 8589934588 (2147483647 samples x 1 "
    "spectrum x 4 bytes)\n";
const char* const kWidePython =
    "OSError: the data file holds 64 bytes; its header describes 8589934588 \\(2147483647 "
    "samples x 1 spectrum x 4 bytes\\): the data file is too short: '.*big.sli'\n";

struct Case {
  const char* what;
  std::vector<File> files;
  std::vector<std::string> command;  // varnholt's arguments
  std::string python;                // or a Python expression, evaluated
  int status;
  std::string out;  // regular expressions, matched whole
  std::string err;
};

std::vector<Case> Cases() {
  // pixel (2^30, 2^30) of a 2^31 x 2^31 x 8 image over 8 bytes: the bip
  // position (y*samples + x)*bands wraps to 0 in 64 bits.
  std::vector<Case> cases;
  for (const char* interleave : {"bip", "bil", "bsq"}) {
    cases.push_back({"pixel of a cube whose positions wrap",
                     {{"img.hdr", ImageHeader(kMax, kMax, "8", interleave, "1")},
                      {"img", std::string(8, '\x07')}},
                     {"pixel", "img", "--x", "1073741824", "--y", "1073741824"},
                     "",
                     1,
                     "",
                     "varnholt: img holds 8 bytes; its header describes more than 2\\^64 "
                     "\\(2147483647 samples x 2147483647 lines x 8 bands x 1 byte\\)\n"});
  }
  cases.push_back(
      {"pixel of 2^31 bands over 8 bytes",
       {{"img.hdr", ImageHeader("1", "1", kMax, "bsq", "4")}, {"img", std::string(8, '\0')}},
       {"pixel", "img", "--x", "0", "--y", "0"},
       "",
       1,
       "",
       "varnholt: img holds 8 bytes; its header describes 8589934588 \\(1 sample x "
       "1 line x 2147483647 bands x 4 bytes\\)\n"});
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{"spectrum", "big.sli", "--index", "0"},
                                             {"export", "big.sli"},
                                             {"export", "big.sli", "--long"},
                                             {"list", "big.sli"},
                                             {"plot", "big.sli", "--index", "0", "-o", "p.svg"},
                                             {"make-library", "copy.sli", "--from", "big.sli"}}) {
    cases.push_back({"a spectrum of 8 GiB over 64 bytes", kWideLibrary, command, "", 1, "",
                     ".*big.sli holds 64 bytes; its header describes 8589934588 \\(2147483647 "
                     "samples x 1 spectrum x 4 bytes\\)\n"});
  }
  cases.push_back({"export of 2^31 samples but no spectra: no rows",
                   {{"none.hdr", LibraryHeader(kMax, "0")}, {"none.sli", ""}},
                   {"export", "none.sli"},
                   "",
                   0,
                   "wavelength\n",
                   ""});
  cases.push_back(
      {"two billion spectra over 40 bytes",
       {{"huge.hdr", LibraryHeader("2", "2000000000", "5")}, {"huge.sli", std::string(40, '\0')}},
       {"export", "huge.sli"},
       "",
       1,
       "",
       "varnholt: huge.sli holds 40 bytes; its header describes 32000000000 \\(2 "
       "samples x 2000000000 spectra x 8 bytes\\)\n"});
  // One saturation rule: the library reads 2147483648 as 2147483647, and
  // check says so and computes with it.
  const std::vector<File> saturated = {{"b.hdr", ImageHeader("1", "1", "2147483648", "bsq", "4")},
                                       {"b", std::string(4, '\0')}};
  cases.push_back({"header shows a saturated count",
                   saturated,
                   {"header", "b"},
                   "",
                   0,
                   "(.*\n)*bands +2147483647\n(.*\n)*",
                   ""});
  cases.push_back({"check warns about a saturated count",
                   saturated,
                   {"check", "b.hdr"},
                   "",
                   1,
                   "b.hdr: error: the data file b holds 4 bytes; the header describes 0 \\+ 1 x 1 "
                   "x 2147483647 x 4 = 8589934588 bytes\nb.hdr:4: warning: 'bands' is 2147483648, "
                   "beyond 2147483647; the library reads 2147483647\n(.*\n)*",
                   ""});
  // A data file name of 255 bytes: its header (251 + ".hdr") fits, the
  // whole-name header (".sli.hdr") would not, and is no candidate.
  const std::string long_name = std::string(251, 'c') + ".sli";
  cases.push_back({"make-library with a name of 255 bytes",
                   {{"t.csv", "wavelength,a\n400,1\n"}},
                   {"make-library", long_name, "--csv", "t.csv"},
                   "",
                   0,
                   "wrote c+\\.sli(.*\n)*",
                   ""});

  const std::string long_stem = std::string(251, 'c');
  for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
           {"set", long_name, "description=x"}, {"spectrum", long_name, "--index", "0"}}) {
    cases.push_back({"a library named with 255 bytes",
                     {{"", LibraryHeader("1", "1")}, {"", std::string(4, '\0')}},
                     command,
                     "",
                     0,
                     "(.*\n)+",
                     ""});
    cases.back().files[0].name = long_stem + ".hdr";
    cases.back().files[1].name = long_name;
  }

  // Python, in the plain build only: the library is refused when it is opened.
  cases.push_back({"Python: a spectrum of 8 GiB over 64 bytes",
                   kWideLibrary,
                   {},
                   "varnholt.SpectralLibrary('big.sli')",
                   0,
                   kWidePython,
                   ""});
  cases.push_back(
      {"Python: write_library with a name of 255 bytes",
       {},
       {},
       "varnholt.write_library('" + long_name + "', [[1.0]], ['a'], [400.0])",
       0,
       "result: <varnholt.SpectralLibrary '.*c\\.sli': 1 spectra of 1 samples, data type 4>\n",
       ""});
  return cases;
}

// The script a Python case runs: the expression evaluated, its result or its
// exception printed.
[[maybe_unused]] std::string PythonScript(const std::string& expression) {
  return std::string("import varnholt\n") + "try:\n" + "    print('result:', " + expression +
         ")\n" + "except Exception as error:\n" + "    print(type(error).__name__ + ':', error)\n";
}

TEST_F(ExhaustionTest, SizesBeyondTheDataFileAreRefusedBeforeAnyAllocation) {
  for (const Case& c : Cases()) {
    const std::string what =
        std::string(c.what) + ": " + (c.python.empty() ? c.command.front() : c.python);
    SCOPED_TRACE(what);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) fs::remove_all(entry);
    for (const File& file : c.files) Write(file.name, file.bytes);
    std::vector<std::string> argv;
    if (c.python.empty()) {
      argv = {VARNHOLT_TOOL};
      argv.insert(argv.end(), c.command.begin(), c.command.end());
    } else {
#if defined(VARNHOLT_PYTHON_PATH)
      if (kAddressSanitizer) continue;
      Write("case.py", PythonScript(c.python));
      argv = {"/usr/bin/env", "PYTHONPATH=" VARNHOLT_PYTHON_PATH, "PYTHONDONTWRITEBYTECODE=1",
              VARNHOLT_PYTHON, "case.py"};
#else
      continue;
#endif
    }
    const ToolRun run = RunLimited(argv);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(std::regex_match(run.out, std::regex(c.out))) << run.out;
    EXPECT_TRUE(std::regex_match(run.err, std::regex(c.err))) << run.err;
  }
}

// The ceiling is real: a child that does allocate 8 GiB fails.
TEST_F(ExhaustionTest, TheCeilingStopsAnAllocationOfTheSizePromised) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer's own limit stands in for RLIMIT_AS";
#if defined(VARNHOLT_PYTHON_PATH)
  Write("case.py", "try:\n    bytearray(8589934588)\nexcept MemoryError:\n    print('refused')\n");
  const ToolRun run =
      RunLimited({"/usr/bin/env", "PYTHONPATH=" VARNHOLT_PYTHON_PATH, VARNHOLT_PYTHON, "case.py"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "refused\n");
#else
  GTEST_SKIP() << "no Python in this build";
#endif
}

}  // namespace
}  // namespace varnholt::test
