// Outputs of one file to what is not a regular file: "-" and /dev/stdout,
// /dev/null, a FIFO with and without a reader; and the outputs of several
// files, which refuse them.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tool_test_support.h"

namespace varnholt::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

TEST_F(ToolTest, SingleFileOutputsGoToStandardOutputAndOtherStreams) {
  const std::string library = CopySample("surfaces.sli");
  CopySample("surfaces.hdr");
  const ToolRun plain = Run({"export", library});
  ASSERT_EQ(plain.status, 0) << plain.err;
  for (const char* stream : {"-", "/dev/stdout"}) {
    SCOPED_TRACE(stream);
    const ToolRun run = Run({"export", library, "-o", stream});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, plain.out);  // the table only, no "wrote" line
    const ToolRun plot = Run({"plot", library, "--index", "0", "-o", stream, "--format", "svg"});
    ASSERT_EQ(plot.status, 0) << plot.err;
    EXPECT_THAT(plot.out, HasSubstr("<svg"));
    EXPECT_THAT(plot.out, Not(HasSubstr("wrote")));
  }
  const ToolRun null = Run({"export", library, "-o", "/dev/null"});
  EXPECT_EQ(null.status, 0) << null.err;
  EXPECT_EQ(null.out, "");
  const ToolRun no_format = Run({"plot", library, "--index", "0", "-o", "-"});
  EXPECT_EQ(no_format.status, 2);
  EXPECT_THAT(no_format.err, HasSubstr(".svg, .png or .pdf"));

  // A FIFO: refused at once without a reader, written through with one.
  const std::string fifo = Path("table.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const ToolRun unread = Run({"export", library, "-o", fifo});
  EXPECT_EQ(unread.status, 1);
  EXPECT_THAT(unread.err, HasSubstr("no process reads the pipe"));
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // Room for the whole table, read only once the command has ended.
  ASSERT_GE(::fcntl(reader, F_SETPIPE_SZ, 1 << 20), 1 << 18);
  const ToolRun read = Run({"export", library, "--long", "-o", fifo});
  EXPECT_EQ(read.status, 0) << read.err;
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  ::close(reader);
  EXPECT_THAT(got, StartsWith("name,wavelength,value\nGreen grass,400,"));
  struct stat still {};
  ASSERT_EQ(::stat(fifo.c_str(), &still), 0);
  EXPECT_TRUE(S_ISFIFO(still.st_mode));  // not replaced by a regular file
}

TEST_F(ToolTest, OutputsOfSeveralFilesRefuseStreams) {
  const std::string library = CopySample("surfaces.sli");
  CopySample("surfaces.hdr");
  std::ofstream(Path("bands.csv")) << "wavelength_nm,fwhm_nm\n490,65\n560,35\n";
  const std::vector<std::vector<std::string>> runs = {
      {"make-library", "-", "--from", library},
      {"make-library", "/dev/null", "--from", library},
      {"resample", library, "-", "--bands", "bands.csv"},
      {"resample", library, "/dev/null", "--bands", "bands.csv"},
  };
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
    const ToolRun run = Run(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("is not a file"));
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace varnholt::test
