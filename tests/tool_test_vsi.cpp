// The command's reading subcommands on GDAL's virtual paths: the sample
// library (and the sample image) in a zip archive, on nginx and in a bucket of an S3-compatible
// server, both servers started on 127.0.0.1 by the tests. Each subcommand
// prints what it prints for the same files read locally.

#include <cpl_vsi.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "loopback_servers.h"
#include "tool_test_support.h"

namespace varnholt::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Sets environment variables for the command's processes while it lives.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& variables) {
    for (const auto& [name, value] : variables) {
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

void CopyIntoVsi(const std::string& from, const std::string& to) {
  const std::string bytes = ReadFileBytes(from);
  VSILFILE* file = VSIFOpenL(to.c_str(), "wb");
  ASSERT_NE(file, nullptr) << to;
  ASSERT_EQ(VSIFWriteL(bytes.data(), 1, bytes.size(), file), bytes.size());
  ASSERT_EQ(VSIFCloseL(file), 0) << to;
}

class VirtualPathToolTest : public ToolTest {
 protected:
  // The sample library and image copied to local/ in the test's directory.
  void SetUp() override {
    ToolTest::SetUp();
    local_dir_ = Path("local") + "/";
    for (const char* name : kFiles)
      Write(std::string("local/") + name, ReadFileBytes(SampleData(name)));
  }
  // Copies them into the virtual folder `dir` (ending in '/').
  void CopyInto(const std::string& dir) {
    for (const char* name : kFiles) CopyIntoVsi(local_dir_ + name, dir + name);
  }

  static constexpr const char* kFiles[] = {"surfaces.sli", "surfaces.hdr", "scene.img",
                                           "scene.hdr"};

  // Runs every reading subcommand on local/surfaces.sli and on the same
  // file in `remote_dir` (ending in '/'), and expects the same output once
  // the directory in it is the same.
  void ExpectSameAsLocal(const std::string& remote_dir) {
    const std::vector<std::vector<std::string>> commands = {
        {"header", "{}surfaces.sli"},
        {"header", "{}surfaces.sli", "--json"},
        {"list", "{}surfaces.sli"},
        {"spectrum", "{}surfaces.sli", "--name", "Kaolinite"},
        {"spectrum", "{}surfaces.sli", "--index", "11", "--csv"},
        {"check", "{}surfaces.sli"},
        {"export", "{}surfaces.sli"},
        {"export", "{}surfaces.sli", "--long"},
        {"pixel", "{}scene.img", "--x", "2", "--y", "1"},
        {"plot", "{}surfaces.sli", "--name", "Kaolinite", "--index", "0", "-o", "{out}"},
    };
    for (const auto& command : commands) {
      std::vector<std::string> local_args, remote_args;
      for (const std::string& arg : command) {
        local_args.push_back(ReplaceAll(ReplaceAll(arg, "{}", local_dir_), "{out}", "local.svg"));
        remote_args.push_back(ReplaceAll(ReplaceAll(arg, "{}", remote_dir), "{out}", "remote.svg"));
      }
      SCOPED_TRACE(remote_args[0] + " " + remote_args[1]);
      const ToolRun local = Run(local_args);
      const ToolRun remote = Run(remote_args);
      ASSERT_EQ(local.status, 0) << local.err;
      EXPECT_EQ(remote.status, 0) << remote.err;
      if (remote.status != 0) continue;
      EXPECT_EQ(remote.err, "");
      EXPECT_EQ(
          ReplaceAll(ReplaceAll(remote.out, remote_dir, local_dir_), "remote.svg", "local.svg"),
          local.out);
    }
    EXPECT_EQ(ReadFileBytes(Path("remote.svg")), ReadFileBytes(Path("local.svg")));
  }

  std::string local_dir_;
};

TEST_F(VirtualPathToolTest, ReadsTheLibraryInAZipArchive) {
  const std::string zip = Path("splib.zip");
  CopyInto("/vsizip/" + zip + "/ASD/");
  ExpectSameAsLocal("/vsizip/" + zip + "/ASD/");
}

TEST_F(VirtualPathToolTest, ReadsTheLibraryFromAWebServer) {
  for (const char* name : kFiles) {
    Write(std::string("www/libraries/") + name, ReadFileBytes(SampleData(name)));
  }
  std::string why;
  const auto server = NginxServer::Start(dir_ / "www", dir_ / "nginx", why);
  if (server == nullptr) GTEST_SKIP() << why;
  ExpectSameAsLocal("/vsicurl/" + server->url() + "/libraries/");
  {
    // The cloud setting: no listing, each candidate asked for by name.
    ScopedEnvironment no_listing(std::vector<std::pair<std::string, std::string>>{
        {"GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR"}});
    ExpectSameAsLocal("/vsicurl/" + server->url() + "/libraries/");
  }
  const std::string folder = "/vsicurl/" + server->url() + "/libraries/";
  const ToolRun checked = Run({"check", folder, folder + "missing.sli"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_THAT(checked.out, HasSubstr(folder + ": error: a directory of a virtual file system"));
  EXPECT_THAT(checked.out, HasSubstr(folder + "missing.sli: error: no such file"));
  const ToolRun missing = Run({"spectrum", folder + "missing.sli", "--name", "Kaolinite"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "varnholt: no such file: " + folder + "missing.sli\n");
  // A web server takes no rewrite: refused, and nothing but reads was sent.
  const ToolRun set = Run({"set", folder + "surfaces.sli", "description=new"});
  EXPECT_EQ(set.status, 1);
  EXPECT_EQ(ReadFileBytes(Path("www/libraries/surfaces.hdr")),
            ReadFileBytes(SampleData("surfaces.hdr")));
  for (const NginxServer::Request& request : server->Requests()) {
    EXPECT_TRUE(request.method == "GET" || request.method == "HEAD") << request.method;
  }
}

TEST_F(VirtualPathToolTest, ReadsTheLibraryFromABucket) {
  std::string why;
  const auto server = S3Server::Start("spectra", dir_ / "s3", why);
  if (server == nullptr) GTEST_SKIP() << why;
  // The command takes GDAL's settings from its environment; this process,
  // which uploads the files, from the same variables.
  ScopedEnvironment environment(S3Options(*server));
  CopyInto("/vsis3/spectra/libraries/");
  ExpectSameAsLocal("/vsis3/spectra/libraries/");
  // An object store takes a rewrite: the new header replaces the object.
  const ToolRun set =
      Run({"set", "/vsis3/spectra/libraries/surfaces.sli", "description=in a bucket"});
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_THAT(set.out, HasSubstr("note: object storage takes no lock: two writers of one object at "
                                 "once can overwrite each other's changes\n"));
  EXPECT_THAT(Run({"header", "/vsis3/spectra/libraries/surfaces.sli"}).out,
              HasSubstr("description               in a bucket\n"));
}

// The command's writes to a bucket through a proxy of the S3 test server,
// which serves one request at a time (an object store that replaces objects
// whole) and may record or add uploads.
class BucketWriteToolTest : public VirtualPathToolTest {
 protected:
  void SetUp() override {
    VirtualPathToolTest::SetUp();
    std::string why;
    server_ = S3Server::Start("spectra", dir_ / "s3", why);
    if (server_ == nullptr) GTEST_SKIP() << why;
  }
  // Starts the proxy with `options`, points the command at it and uploads
  // the sample files.
  void StartProxy(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"proxy", server_->address()};
    args.insert(args.end(), options.begin(), options.end());
    std::string why;
    proxy_ = PythonServer::StartFaultServer(args, dir_ / "proxy", why);
    ASSERT_NE(proxy_, nullptr) << why;
    auto settings = S3Options(*server_);
    for (auto& [name, value] : settings) {
      if (name == "AWS_S3_ENDPOINT") value = proxy_->address();
    }
    environment_ = std::make_unique<ScopedEnvironment>(settings);
    CopyInto("/vsis3/spectra/");
  }

  std::unique_ptr<S3Server> server_;
  std::unique_ptr<PythonServer> proxy_;
  std::unique_ptr<ScopedEnvironment> environment_;
};

TEST_F(BucketWriteToolTest, AnObjectReplacedRightAfterItsUploadIsReportedNotMade) {
  const std::string other = "ENVI\ndescription = {another writer}\nsamples = 301\n";
  ASSERT_NO_FATAL_FAILURE(
      StartProxy({"--replace-after-put", "/surfaces.hdr", Write("other.hdr", other)}));
  const ToolRun set = Run({"set", "/vsis3/spectra/surfaces.sli", "description=mine"});
  EXPECT_EQ(set.status, 1);
  EXPECT_EQ(set.out, "");
  EXPECT_EQ(set.err,
            "varnholt: cannot rewrite the ENVI header /vsis3/spectra/surfaces.hdr: another writer "
            "replaced the object right after this write, so the change is not in it\n");
  VSICurlClearCache();
  EXPECT_EQ(ReadVsi("/vsis3/spectra/surfaces.hdr"), other);
}

// Writers of one header at once, each changing another key: whichever
// reports success has had its upload read back, unchanged by any upload in
// between, and every other one says why it did not succeed.
TEST_F(BucketWriteToolTest, EverySuccessOfWritersAtOnceWasReadBackAfterItsUpload) {
  const fs::path record = dir_ / "record";
  fs::create_directories(record);
  ASSERT_NO_FATAL_FAILURE(StartProxy({"--record", record.string()}));
  const std::vector<std::string> keys = {"description", "wavelength units", "band names"};
  for (int round = 0; round < 2; ++round) {
    std::vector<std::vector<std::string>> runs;
    std::vector<std::string> markers;
    for (std::size_t w = 0; w < keys.size(); ++w) {
      markers.push_back("round " + std::to_string(round) + " writer " + std::to_string(w));
      runs.push_back({"set", "/vsis3/spectra/surfaces.sli", keys[w] + "=" + markers.back()});
    }
    const std::vector<ToolRun> results = RunTogether(runs);
    // The uploads and downloads of the header, in the order the store took them.
    std::vector<std::pair<std::string, std::string>> traffic;  // kind, object
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(record)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      const std::string name = file.filename().string();
      const std::string object = ".surfaces.hdr";
      if (name.size() >= 10 + object.size() &&
          name.compare(name.size() - object.size(), object.size(), object) == 0) {
        traffic.emplace_back(name.substr(7, 3), ReadFileBytes(file.string()));
      }
    }
    // The last upload of a round is read back unchanged: its writer succeeds.
    EXPECT_TRUE(std::any_of(results.begin(), results.end(),
                            [](const ToolRun& run) { return run.status == 0; }));
    for (std::size_t w = 0; w < keys.size(); ++w) {
      SCOPED_TRACE(markers[w]);
      const ToolRun& run = results[w];
      ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << run.err;
      if (run.status == 1) {
        EXPECT_THAT(run.err, ::testing::AnyOf(HasSubstr("changed by someone else meanwhile"),
                                              HasSubstr("another writer replaced the object"),
                                              HasSubstr("does not hold")));
        continue;
      }
      EXPECT_THAT(run.out, HasSubstr("changed " + keys[w]));
      // Its upload: the first that holds its value.
      std::size_t put = 0;
      while (put < traffic.size() && !(traffic[put].first == "PUT" &&
                                       traffic[put].second.find(markers[w]) != std::string::npos))
        ++put;
      ASSERT_LT(put, traffic.size()) << "no upload holds " << markers[w];
      bool read_back = false;
      for (std::size_t i = put + 1; i < traffic.size() && !read_back; ++i) {
        if (traffic[i].second != traffic[put].second) {
          ASSERT_NE(traffic[i].first, "PUT") << "overwritten before it was read back";
          continue;
        }
        read_back = traffic[i].first == "GET";
      }
      EXPECT_TRUE(read_back);
    }
  }
}

// A web server that answers a range request with the whole file: GDAL takes
// that for the first bytes of a file only, so the header reads, and a
// spectrum far enough into the data file is refused with that reason, not
// with GDAL's own words on stderr. An export reads the library in one pass
// from its first byte, which such a server answers whole.
TEST_F(VirtualPathToolTest, AWebServerWithoutByteRangesIsSaidToServeNone) {
  LibraryContents big;
  big.spectra.assign(256, std::vector<double>(480, 0.5));
  WriteLibrary("www/big", big);
  std::string why;
  const auto server = PythonServer::StartHttpServer(dir_ / "www", dir_ / "http", why);
  if (server == nullptr) GTEST_SKIP() << why;
  const std::string library = "/vsicurl/" + server->url() + "/big.sli";
  EXPECT_EQ(Run({"header", library}).status, 0);
  const ToolRun run = Run({"spectrum", library, "--index", "255"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("the server does not serve byte ranges"));
  EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
  const ToolRun whole = Run({"export", library});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(whole.out, Run({"export", "www/big.sli"}).out);
}

// A server that breaks off a transfer, or is gone, is a network failure for
// the header and the data alike, never "not an ENVI header" or a short file.
TEST_F(VirtualPathToolTest, AServerThatBreaksOffOrIsGoneIsANetworkFailure) {
  for (const char* name : kFiles) {
    Write(std::string("www/") + name, ReadFileBytes(SampleData(name)));
  }
  struct Case {
    std::vector<std::string> fault;  // http_fault_server.py's options
    std::vector<std::string> command;
  };
  const std::vector<Case> cases = {
      {{"--cut", ".hdr"}, {"header", "{}surfaces.sli"}},
      {{"--cut", ".hdr"}, {"set", "{}surfaces.sli", "description=new"}},
      {{"--drop", ".hdr"}, {"check", "{}surfaces.sli"}},
      {{"--cut", ".sli"}, {"spectrum", "{}surfaces.sli", "--index", "11"}},
      {{"--cut", ".sli"}, {"export", "{}surfaces.sli"}},
      {{"--drop", ".sli"}, {"spectrum", "{}surfaces.sli", "--name", "Kaolinite"}},
      {{"--cut", ".img"}, {"pixel", "{}scene.img", "--x", "2", "--y", "1"}},
  };
  for (const Case& test : cases) {
    std::vector<std::string> args = {"serve", (dir_ / "www").string()};
    args.insert(args.end(), test.fault.begin(), test.fault.end());
    std::string why;
    const auto server = PythonServer::StartFaultServer(args, dir_ / "faulty", why);
    if (server == nullptr) GTEST_SKIP() << why;
    std::vector<std::string> command;
    for (const std::string& arg : test.command) {
      command.push_back(ReplaceAll(arg, "{}", "/vsicurl/" + server->url() + "/"));
    }
    SCOPED_TRACE(test.fault[0] + " " + test.fault[1] + ": " + command[0]);
    const ToolRun run = Run(command);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out + run.err, HasSubstr("network failure"));
    EXPECT_THAT(run.out + run.err, Not(HasSubstr("not an ENVI header")));
    EXPECT_THAT(run.out + run.err, Not(HasSubstr("too short")));
  }
  std::string why;
  auto server = PythonServer::StartHttpServer(dir_ / "www", dir_ / "http", why);
  if (server == nullptr) GTEST_SKIP() << why;
  const std::string library = "/vsicurl/" + server->url() + "/surfaces.sli";
  server->Stop();
  const ToolRun gone = Run({"header", library});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err, "varnholt: cannot read " + library +
                          ": network failure: the server could not be reached or broke off the "
                          "transfer\n");
}

}  // namespace
}  // namespace varnholt::test
