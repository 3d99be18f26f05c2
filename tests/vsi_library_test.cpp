// Headers and spectra through GDAL's virtual file systems, through the
// public classes: a zip archive built here, /vsimem/, an nginx server and an
// S3-compatible server, both started on 127.0.0.1 by the tests. Every value
// read through a virtual path is compared with the same files read locally.

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "header/writer.h"
#include "loopback_servers.h"
#include "platform/vsi_replace.h"
#include "test_support.h"
#include "varnholt/image_header_info.h"
#include "varnholt/sli_spectral.h"

namespace {

using varnholt::test::ExpectSameValues;
using varnholt::test::NginxServer;
using varnholt::test::PythonServer;
using varnholt::test::ReadFileBytes;
using varnholt::test::ReadVsi;
using varnholt::test::S3Options;
using varnholt::test::S3Server;
using varnholt::test::ScopedConfig;
using varnholt::test::TempDirTest;
using varnholt::test::WriteFileBytes;
using varnholt::test::WriteVsi;
namespace fs = std::filesystem;

// A float32 spectral library: its header text and its data bytes.
struct Library {
  std::string header;
  std::string data;
  int samples = 0;
  int spectra = 0;
};

std::string SpectrumName(int index) {
  return "Sample " + std::to_string(index) + " dry";
}

Library MakeLibrary(int spectra, int samples) {
  Library library;
  library.samples = samples;
  library.spectra = spectra;
  library.header = "ENVI\ndescription = {\n  library on a virtual file system}\n";
  library.header += "samples = " + std::to_string(samples) +
                    "\nlines   = " + std::to_string(spectra) + "\nbands   = 1\nheader offset = 0\n";
  library.header += "file type = ENVI Spectral Library\ndata type = 4\ninterleave = bsq\n";
  library.header += "byte order = 0\nwavelength units = Nanometers\nspectra names = {\n ";
  for (int i = 0; i < spectra; ++i) library.header += (i ? ", " : "") + SpectrumName(i);
  library.header += "}\nwavelength = {\n ";
  for (int j = 0; j < samples; ++j) library.header += (j ? ", " : "") + std::to_string(350 + j);
  library.header += "}\n";
  library.data.resize(static_cast<std::size_t>(spectra) * samples * 4);
  for (int i = 0; i < spectra; ++i) {
    for (int j = 0; j < samples; ++j) {
      const float value = static_cast<float>(i) + static_cast<float>(j) / 4096.0f;
      std::memcpy(&library.data[(static_cast<std::size_t>(i) * samples + j) * 4], &value, 4);
    }
  }
  return library;
}

// The raw bytes of one spectrum read with ReadSpecData, by index (name null)
// or by name; "<failed>" when the call fails.
std::string SpectrumBytes(const std::string& path, int samples, int index, const char* name) {
  std::string bytes(static_cast<std::size_t>(samples) * 4, '\0');
  CSLISpectral spectrum;
  if (spectrum.ReadSpecData(path.c_str(), bytes.data(), 4, name ? -1 : index, name) != 1)
    return "<failed>";
  return bytes;
}

// Reads the header and a few spectra through `remote` and through `local`,
// which hold the same library, and expects the same values from both.
void ExpectSameAsLocal(const std::string& remote, const std::string& local, const Library& lib) {
  CImageHeaderInfo remote_header;
  CImageHeaderInfo local_header;
  ASSERT_TRUE(local_header.ReadImageHeaderInfo(local.c_str()));
  ASSERT_TRUE(remote_header.ReadImageHeaderInfo(remote.c_str())) << remote;
  ExpectSameValues(remote_header.info, local_header.info);
  EXPECT_EQ(remote_header.info.image_file, remote);
  for (int index : {0, lib.spectra / 2, lib.spectra - 1}) {
    SCOPED_TRACE(index);
    const std::string local_bytes = SpectrumBytes(local, lib.samples, index, nullptr);
    ASSERT_NE(local_bytes, "<failed>");
    EXPECT_EQ(SpectrumBytes(remote, lib.samples, index, nullptr), local_bytes);
    const std::string name = SpectrumName(index);
    EXPECT_EQ(SpectrumBytes(remote, lib.samples, -1, name.c_str()), local_bytes);
  }
  EXPECT_EQ(SpectrumBytes(remote, lib.samples, lib.spectra, nullptr), "<failed>");
  EXPECT_EQ(SpectrumBytes(remote, lib.samples, -1, "no such spectrum"), "<failed>");
}

// The same change made to a header read from `path`, saved.
bool ChangeAndSave(const std::string& path) {
  CImageHeaderInfo header;
  if (!header.ReadImageHeaderInfo(path.c_str())) return false;
  header.info.description = "rewritten";
  header.info.band_names = {"Reflectance"};
  return header.SaveENVIHeader();
}

class VirtualLibraryTest : public TempDirTest {
 protected:
  // lib.sli and lib.hdr in the test's directory; returns the data file's path.
  std::string WriteLocal(const Library& lib, const std::string& folder = "local") {
    Write(folder + "/lib.hdr", lib.header);
    return Write(folder + "/lib.sli", lib.data);
  }
};

TEST_F(VirtualLibraryTest, ZipArchiveFolderReadsLikeTheLocalFilesAndIsNeverRewritten) {
  const Library lib = MakeLibrary(40, 300);
  const std::string local = WriteLocal(lib);
  const std::string zip = Path("splib.zip");
  // Written member by member through GDAL's own zip writer.
  WriteVsi("/vsizip/" + zip + "/ASD/lib.sli", lib.data);
  WriteVsi("/vsizip/" + zip + "/ASD/lib.hdr", lib.header);
  const std::string remote = "/vsizip/" + zip + "/ASD/lib.sli";
  ExpectSameAsLocal(remote, local, lib);

  const std::string before = ReadFileBytes(zip);
  EXPECT_FALSE(ChangeAndSave(remote));
  EXPECT_EQ(ReadFileBytes(zip), before);
}

TEST_F(VirtualLibraryTest, MemoryRewriteWritesWhatTheLocalRewriteWrites) {
  const Library lib = MakeLibrary(12, 50);
  const std::string local = WriteLocal(lib);
  const std::string dir = "/vsimem/" + dir_.filename().string();
  WriteVsi(dir + "/lib.sli", lib.data);
  WriteVsi(dir + "/lib.hdr", lib.header);
  ExpectSameAsLocal(dir + "/lib.sli", local, lib);

  ASSERT_TRUE(ChangeAndSave(local));
  ASSERT_TRUE(ChangeAndSave(dir + "/lib.sli"));
  EXPECT_EQ(ReadVsi(dir + "/lib.hdr"), ReadFileBytes(Path("local/lib.hdr")));
  char** names = VSIReadDir(dir.c_str());
  EXPECT_EQ(CSLCount(names), 2) << "a temporary file is left";
  CSLDestroy(names);
  VSIRmdirRecursive(dir.c_str());
}

// A folder served by nginx on 127.0.0.1; skipped when nginx is missing.
class HttpLibraryTest : public VirtualLibraryTest {
 protected:
  void SetUp() override {
    VirtualLibraryTest::SetUp();
    fs::create_directories(dir_ / "www/d");
    std::string why;
    server_ = NginxServer::Start(dir_ / "www", dir_ / "nginx", why);
    if (server_ == nullptr) GTEST_SKIP() << why;
    // Each test measures its own requests, so nothing of an earlier read of
    // these names may come from GDAL's cache.
    VSICurlClearCache();
  }
  void TearDown() override {
    if (server_ != nullptr) server_->Stop();
    VirtualLibraryTest::TearDown();
  }
  std::string Url(const std::string& name) const {
    return "/vsicurl/" + server_->url() + "/d/" + name;
  }

  std::unique_ptr<NginxServer> server_;
};

TEST_F(HttpLibraryTest, ReadsLikeTheLocalFiles) {
  const Library lib = MakeLibrary(30, 200);
  const std::string local = WriteLocal(lib);
  Write("www/d/lib.sli", lib.data);
  Write("www/d/lib.hdr", lib.header);
  ExpectSameAsLocal(Url("lib.sli"), local, lib);
}

TEST_F(HttpLibraryTest, ByNameReadOfOneSpectrumOfALargeLibraryTransfersUnderOneMegabyte) {
  // 2600 spectra of 2151 samples: 22.4 MB of data.
  const Library lib = MakeLibrary(2600, 2151);
  ASSERT_GE(lib.data.size(), 20u * 1000 * 1000);
  const std::string local = WriteLocal(lib);
  Write("www/d/lib.sli", lib.data);
  Write("www/d/lib.hdr", lib.header);
  const std::string name = SpectrumName(1777);
  const std::string bytes = SpectrumBytes(Url("lib.sli"), lib.samples, -1, name.c_str());
  EXPECT_EQ(bytes, SpectrumBytes(local, lib.samples, 1777, nullptr));

  std::int64_t total = 0;
  std::int64_t from_data = 0;
  for (const NginxServer::Request& request : server_->Requests()) {
    SCOPED_TRACE(request.method + " " + request.uri + " " + request.range);
    total += request.body_bytes;
    if (request.uri == "/d/lib.sli") {
      from_data += request.body_bytes;
      // A GET without a range would be the whole file.
      if (request.method == "GET") {
        EXPECT_NE(request.range, "-");
      }
    }
  }
  std::cout << "one spectrum (" << bytes.size() << " bytes) of a " << lib.data.size()
            << "-byte library by name: " << total << " bytes transferred, " << from_data
            << " of them from the data file, " << server_->Requests().size() << " requests\n";
  EXPECT_LT(total, 1000 * 1000);
}

TEST_F(HttpLibraryTest, WithoutDirectoryListingsTheHeaderIsStillFound) {
  const Library lib = MakeLibrary(5, 20);
  const std::string local = WriteLocal(lib);
  Write("www/d/lib.sli", lib.data);
  Write("www/d/lib.hdr", lib.header);
  Write("www/d/upper.sli", lib.data);
  Write("www/d/upper.HDR", lib.header);
  for (const char* setting : {"EMPTY_DIR", "TRUE"}) {
    for (const char* data : {"lib.sli", "upper.sli"}) {
      SCOPED_TRACE(std::string(setting) + " " + data);
      VSICurlClearCache();
      ScopedConfig config("GDAL_DISABLE_READDIR_ON_OPEN", setting);
      ExpectSameAsLocal(Url(data), local, lib);
    }
  }
  for (const NginxServer::Request& request : server_->Requests()) {
    EXPECT_NE(request.uri.back(), '/') << "the directory was listed: " << request.uri;
  }
}

TEST_F(HttpLibraryTest, RewriteIsRefusedAndNothingIsSent) {
  const Library lib = MakeLibrary(5, 20);
  Write("www/d/lib.sli", lib.data);
  Write("www/d/lib.hdr", lib.header);
  EXPECT_FALSE(ChangeAndSave(Url("lib.sli")));
  EXPECT_EQ(ReadFileBytes(Path("www/d/lib.hdr")), lib.header);
  for (const NginxServer::Request& request : server_->Requests()) {
    EXPECT_TRUE(request.method == "GET" || request.method == "HEAD") << request.method;
  }
}

// A bucket on an S3-compatible server on 127.0.0.1, with GDAL's options for
// it set on this thread; skipped when the server is not installed.
class S3LibraryTest : public VirtualLibraryTest {
 protected:
  void SetUp() override {
    VirtualLibraryTest::SetUp();
    std::string why;
    server_ = S3Server::Start("spectra", dir_ / "s3", why);
    if (server_ == nullptr) GTEST_SKIP() << why;
    config_ = std::make_unique<ScopedConfig>(S3Options(*server_));
    VSICurlClearCache();
  }
  void TearDown() override {
    config_.reset();
    if (server_ != nullptr) server_->Stop();
    VirtualLibraryTest::TearDown();
  }
  std::string Object(const std::string& key) const { return "/vsis3/spectra/" + key; }

  std::unique_ptr<S3Server> server_;
  std::unique_ptr<ScopedConfig> config_;
};

TEST_F(S3LibraryTest, ReadsByIndexAndByNameLikeTheLocalFiles) {
  const Library lib = MakeLibrary(64, 480);
  const std::string local = WriteLocal(lib);
  WriteVsi(Object("field/2024/lib.sli"), lib.data);
  WriteVsi(Object("field/2024/lib.hdr"), lib.header);
  ExpectSameAsLocal(Object("field/2024/lib.sli"), local, lib);
  VSICurlClearCache();
  ScopedConfig no_listing("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR");
  ExpectSameAsLocal(Object("field/2024/lib.sli"), local, lib);
}

TEST_F(S3LibraryTest, RewriteReplacesTheObjectWithWhatTheLocalRewriteWrites) {
  const Library lib = MakeLibrary(8, 30);
  const std::string local = WriteLocal(lib);
  WriteVsi(Object("lib.sli"), lib.data);
  WriteVsi(Object("lib.hdr"), lib.header);
  ASSERT_TRUE(ChangeAndSave(local));
  ASSERT_TRUE(ChangeAndSave(Object("lib.sli")));
  VSICurlClearCache();
  EXPECT_EQ(ReadVsi(Object("lib.hdr")), ReadFileBytes(Path("local/lib.hdr")));
  CImageHeaderInfo again;
  ASSERT_TRUE(again.ReadImageHeaderInfo(Object("lib.sli").c_str()));
  EXPECT_EQ(again.info.description, "rewritten");
  EXPECT_EQ(again.info.band_names, std::vector<std::string>{"Reflectance"});
}

TEST_F(S3LibraryTest, ReplacementIsRefusedWhenTheObjectChangedSinceItWasRead) {
  const std::string header = Object("lib.hdr");
  WriteVsi(header, "ENVI\nsamples = 3\n");
  varnholt::VirtualFileState when_read;
  ASSERT_TRUE(varnholt::CurrentVirtualState(header, when_read));
  EXPECT_FALSE(when_read.etag.empty());
  // Another writer, within the same second and with the same size: only the
  // ETag tells the versions apart.
  WriteVsi(header, "ENVI\nsamples = 4\n");
  EXPECT_EQ(varnholt::ReplaceVirtualFile(header, when_read, "ENVI\nlines = 1\n").reason,
            varnholt::Reason::kChangedMeanwhile);
  VSICurlClearCache();
  EXPECT_EQ(ReadVsi(header), "ENVI\nsamples = 4\n");
}

// Another writer whose upload lands right after this one's: the rewrite is
// reported overwritten, never made, and the other writer's object stays.
TEST_F(S3LibraryTest, AnObjectReplacedRightAfterItsUploadIsReportedOverwritten) {
  const Library lib = MakeLibrary(4, 10);
  WriteVsi(Object("lib.sli"), lib.data);
  WriteVsi(Object("lib.hdr"), lib.header);
  const std::string other = "ENVI\ndescription = {another writer}\nsamples = 10\n";
  const std::string other_file = Write("other.hdr", other);
  std::string why;
  const auto proxy = PythonServer::StartFaultServer(
      {"proxy", server_->address(), "--replace-after-put", "/lib.hdr", other_file}, dir_ / "proxy",
      why);
  if (proxy == nullptr) GTEST_SKIP() << why;
  ScopedConfig through_proxy("AWS_S3_ENDPOINT", proxy->address());
  CImageHeaderInfo header;
  ASSERT_TRUE(header.ReadImageHeaderInfo(Object("lib.sli").c_str()));
  header.info.description = "mine";
  EXPECT_EQ(varnholt::SaveHeader(header, varnholt::FileSync::kSync).reason,
            varnholt::Reason::kOverwritten);
  EXPECT_FALSE(ChangeAndSave(Object("lib.sli")));
  VSICurlClearCache();
  EXPECT_EQ(ReadVsi(Object("lib.hdr")), other);
}

// Another writer whose upload lands between this rewrite's last check and
// its upload: a store that honours If-Match refuses the second upload, and
// the rewrite says the header changed meanwhile; a store that ignores the
// condition (the test server itself) takes it, and the other writer's
// change is lost, as the documentation says.
TEST_F(S3LibraryTest, AStoreThatHonoursIfMatchRefusesTheWriterThatCameSecond) {
  const Library lib = MakeLibrary(4, 10);
  const std::string other_file =
      Write("other.hdr", "ENVI\ndescription = {another writer}\nsamples = 10\n");
  struct Case {
    const char* what;
    bool other_writer_first;
    bool honoured;
    varnholt::Reason reason;
    const char* description;  // the header's afterwards
  };
  const Case cases[] = {
      {"alone, If-Match honoured", false, true, varnholt::Reason::kOk, "mine"},
      {"second, If-Match honoured", true, true, varnholt::Reason::kChangedMeanwhile,
       "another writer"},
      {"second, If-Match ignored", true, false, varnholt::Reason::kOk, "mine"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    WriteVsi(Object("lib.sli"), lib.data);
    WriteVsi(Object("lib.hdr"), lib.header);
    std::vector<std::string> args = {"proxy", server_->address()};
    if (test.other_writer_first) {
      args.insert(args.end(), {"--replace-before-put", "/lib.hdr", other_file});
    }
    if (test.honoured) args.emplace_back("--honour-if-match");
    std::string why;
    auto proxy = PythonServer::StartFaultServer(args, dir_ / "proxy", why);
    if (proxy == nullptr) GTEST_SKIP() << why;
    {
      ScopedConfig through_proxy("AWS_S3_ENDPOINT", proxy->address());
      CImageHeaderInfo header;
      ASSERT_TRUE(header.ReadImageHeaderInfo(Object("lib.sli").c_str()));
      header.info.description = "mine";
      EXPECT_EQ(varnholt::SaveHeader(header, varnholt::FileSync::kSync).reason, test.reason);
    }
    proxy->Stop();
    VSICurlClearCache();
    CImageHeaderInfo now;
    ASSERT_TRUE(now.ReadImageHeaderInfo(Object("lib.sli").c_str()));
    EXPECT_EQ(now.info.description, test.description);
  }
}

TEST_F(S3LibraryTest, GdalErrorStateAndConfigurationAreLeftAsTheyWere) {
  const Library lib = MakeLibrary(3, 10);
  WriteVsi(Object("lib.sli"), lib.data);
  WriteVsi(Object("lib.hdr"), lib.header);
  CPLErrorReset();
  CPLError(CE_Warning, CPLE_AppDefined, "the host's own warning");
  const char* readdir_before = CPLGetConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", nullptr);
  CImageHeaderInfo header;
  EXPECT_FALSE(header.ReadImageHeaderInfo(Object("missing.sli").c_str()));
  EXPECT_TRUE(header.ReadImageHeaderInfo(Object("lib.sli").c_str()));
  EXPECT_EQ(SpectrumBytes(Object("lib.sli"), lib.samples, 9, nullptr), "<failed>");
  EXPECT_TRUE(ChangeAndSave(Object("lib.sli")));
  EXPECT_FALSE(ChangeAndSave(Object("missing.sli")));
  EXPECT_EQ(CPLGetLastErrorType(), CE_Warning);
  EXPECT_EQ(CPLGetLastErrorNo(), CPLE_AppDefined);
  EXPECT_STREQ(CPLGetLastErrorMsg(), "the host's own warning");
  EXPECT_EQ(CPLGetConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", nullptr), readdir_before);
  CPLErrorReset();
}

}  // namespace
