// The GDAL plugin as GDAL applications meet it: the module built here,
// loaded by GDAL from GDAL_DRIVER_PATH, opening libraries written in each
// test's directory, in /vsimem/, in a zip archive, on nginx and in a bucket
// of an S3-compatible server (both started on 127.0.0.1 by the tests), and
// the corpus's libraries, compared with the core's own reads.

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <gdal_rat.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "loopback_servers.h"
#include "platform/status.h"
#include "spectral/library_file.h"
#include "spectral/sample_conversion.h"
#include "spectral/sample_encoding.h"
#include "test_support.h"

namespace {

using varnholt::Reason;
using varnholt::ReasonText;
using varnholt::test::CorpusHeaders;
using varnholt::test::NginxServer;
using varnholt::test::S3Options;
using varnholt::test::S3Server;
using varnholt::test::ScopedConfig;
using varnholt::test::TempDirTest;
using varnholt::test::WriteVsi;
namespace fs = std::filesystem;

// Google Test runs SetUp once, before the first test, so every test finds the drivers registered.
// The option has to be set before GDALAllRegister, because registration is when GDAL searches
// GDAL_DRIVER_PATH for plugins; set afterwards, it would leave ENVISLI unknown to the tests.
class PluginEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    CPLSetConfigOption("GDAL_DRIVER_PATH", VARNHOLT_GDAL_PLUGIN_DIR);
    GDALAllRegister();
  }
};
// Google Test takes ownership of the environment, so nothing here deletes it. The pointer exists
// only so that the call runs during static initialisation, before the tests are started.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PluginEnvironment);

// Every GDAL error raised while the object lives.
class ErrorLog {
 public:
  // The reset drops whatever error an earlier step left behind, so a later look at
  // CPLGetLastErrorType speaks only of the time since. The handler receives this object as its
  // user data.
  ErrorLog() {
    CPLErrorReset();
    CPLPushErrorHandlerEx(Collect, this);
  }
  // GDAL keeps its error handlers on a stack and this pops the top one, so logs that overlap must
  // end in the reverse order of their creation. Block scopes give that order.
  ~ErrorLog() { CPLPopErrorHandler(); }
  // GDAL holds the address of this object as the handler's data, so a copy would pop a handler it
  // never pushed.
  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  // GDAL calls back through a plain function pointer, hence a static method that gets its object
  // from the handler's user data. Warnings and debug messages rank below CE_Failure and are left
  // out. While the handler is installed it takes the place of the default one, so expected errors
  // are not printed.
  static void CPL_STDCALL Collect(CPLErr type, CPLErrorNum, const char* message) {
    auto* log = static_cast<ErrorLog*>(CPLGetErrorHandlerUserData());
    if (type >= CE_Failure) log->errors_.emplace_back(message);
  }
  std::vector<std::string> errors_;
};

using Dataset = std::unique_ptr<GDALDataset>;
// GDAL_OF_VERBOSE_ERROR is not set, so GDAL adds no error of its own when no driver takes the
// file. The tests that count errors rely on this: what they count comes from the drivers.
Dataset OpenRaster(const std::string& path, unsigned flags = GDAL_OF_READONLY) {
  return Dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | flags));
}

std::string DriverOf(const Dataset& dataset) {
  return dataset ? dataset->GetDriver()->GetDescription() : "<none>";
}

// The header of a library of `spectra` x `samples`, with `more` lines after.
std::string LibraryHeader(int samples, int spectra, int data_type, int byte_order,
                          int header_offset = 0, const std::string& more = "") {
  // A spectral library is stored as one band with a line for each spectrum. `more` goes in as it
  // is, so each of its lines needs its own line end. A key repeated there comes after the one
  // written here, which is how a test replaces "interleave = bsq".
  return "ENVI\ndescription = {\n  two test spectra}\nsamples = " + std::to_string(samples) +
         "\nlines   = " + std::to_string(spectra) +
         "\nbands   = 1\nheader offset = " + std::to_string(header_offset) +
         "\nfile type = ENVI Spectral Library\ndata type = " + std::to_string(data_type) +
         "\ninterleave = bsq\nbyte order = " + std::to_string(byte_order) + "\n" + more;
}

// `values` stored as samples of `data_type` in `byte_order`.
std::string Encoded(const std::vector<double>& values, int data_type, std::uint8_t byte_order) {
  // The buffer must have its full size before the encoding, which writes through a bare pointer:
  // 12 values of a 2-byte type need 24 bytes.
  std::string bytes(values.size() * static_cast<std::size_t>(varnholt::SampleWidth(data_type)),
                    '\0');
  // EXPECT and not ASSERT, because an ASSERT returns without a value and so cannot stand in a
  // function that returns a string.
  EXPECT_TRUE(varnholt::EncodeSamples(values.data(), values.size(), data_type, byte_order,
                                      reinterpret_cast<unsigned char*>(bytes.data())));
  return bytes;
}

// Uses the header's own coding of byte order, 0 for least significant byte first and 1 for the
// reverse. GDAL hands out samples in the host's order, so expected bytes are encoded with this
// value whatever order the file has.
constexpr std::uint8_t kNativeOrder = CPL_IS_LSB ? 0 : 1;

// Every sample of band 1 as GDAL delivers it, in the band's own type.
std::string ReadAll(GDALDataset& dataset) {
  GDALRasterBand* band = dataset.GetRasterBand(1);
  const int width = GDALGetDataTypeSizeBytes(band->GetRasterDataType());
  // Each factor is widened before it is multiplied, so the product is not formed in int.
  std::string bytes(static_cast<std::size_t>(dataset.GetRasterXSize()) *
                        static_cast<std::size_t>(dataset.GetRasterYSize()) *
                        static_cast<std::size_t>(width),
                    '\0');
  // The buffer has as many columns and rows as the window, so GDAL does not resample, and its type
  // is the band's own, so GDAL does not convert. The two zeros ask for samples and lines packed
  // without gaps, which is the layout Encoded produces.
  EXPECT_EQ(band->RasterIO(GF_Read, 0, 0, dataset.GetRasterXSize(), dataset.GetRasterYSize(),
                           bytes.data(), dataset.GetRasterXSize(), dataset.GetRasterYSize(),
                           band->GetRasterDataType(), 0, 0, nullptr),
            CE_None);
  return bytes;
}

class GdalPlugin : public TempDirTest {
 protected:
  // lib.sli with its header lib.hdr; returns the data file's path.
  std::string WriteLibrary(const std::string& header, const std::string& data,
                           const std::string& name = "lib") {
    // `name` may lead into a subdirectory, as "www/libraries/lib" does below; that directory is
    // created by the test first.
    Write(name + ".hdr", header);
    return Write(name + ".sli", data);
  }
};

TEST_F(GdalPlugin, ReadsEveryStoredTypeInBothByteOrdersBitForBit) {
  struct Case {
    int data_type;
    GDALDataType type;
  };
  const Case cases[] = {{1, GDT_Byte},    {2, GDT_Int16},   {3, GDT_Int32},
                        {4, GDT_Float32}, {5, GDT_Float64}, {12, GDT_UInt16},
                        {13, GDT_UInt32}, {14, GDT_Int64},  {15, GDT_UInt64}};
  // Twelve values fill 4 samples x 3 spectra. They are whole numbers from 0 to 250, so each fits
  // even the one-byte type and is exact in every other, and a difference in the bytes can only
  // come from the reading.
  const std::vector<double> values = {0, 1, 2, 3, 250, 7, 100, 42, 5, 6, 9, 8};
  for (const Case& c : cases) {
    for (const std::uint8_t order : {std::uint8_t{0}, std::uint8_t{1}}) {
      // An offset of 5 is no multiple of 2, 4 or 8, so the wider samples start at an unaligned
      // place in the file. The 'x' bytes in front would show up in the result if the offset were
      // not skipped.
      for (const int offset : {0, 5}) {
        SCOPED_TRACE("data type " + std::to_string(c.data_type) + ", byte order " +
                     std::to_string(order) + ", header offset " + std::to_string(offset));
        const std::string path =
            WriteLibrary(LibraryHeader(4, 3, c.data_type, order, offset),
                         std::string(offset, 'x') + Encoded(values, c.data_type, order));
        const Dataset dataset = OpenRaster(path);
        ASSERT_EQ(DriverOf(dataset), "ENVISLI");
        EXPECT_EQ(dataset->GetRasterXSize(), 4);
        EXPECT_EQ(dataset->GetRasterYSize(), 3);
        EXPECT_EQ(dataset->GetRasterCount(), 1);
        EXPECT_EQ(dataset->GetRasterBand(1)->GetRasterDataType(), c.type);
        // The file holds the values in `order`, the expectation in the host's order. One of the
        // two orders therefore needs a swap on any host, and the other must come through
        // unchanged.
        EXPECT_EQ(ReadAll(*dataset), Encoded(values, c.data_type, kNativeOrder));
      }
    }
  }
}

TEST_F(GdalPlugin, OpensLibrariesByPlainPathAndPrefixAndLeavesImagesToGdal) {
  // Four samples of data type 4 take 16 bytes, which suits both the 2 x 2 library and the image of
  // 2 samples, 1 line and 2 bands. The same bytes thus lie behind every file here, and only the
  // headers tell library and image apart.
  const std::string data = Encoded({1, 2, 3, 4}, 4, 0);
  const std::string library = WriteLibrary(LibraryHeader(2, 2, 4, 0), data);
  // The whole-name header of other writers (lib.sli.hdr).
  Write("whole.sli.hdr", LibraryHeader(2, 2, 4, 0));
  const std::string whole = Write("whole.sli", data);
  // An image GDAL's ENVI driver reads: the plugin takes it only when asked.
  Write("scene.hdr",
        "ENVI\nsamples = 2\nlines = 1\nbands = 2\nfile type = ENVI Standard\ndata type = 4\n"
        "interleave = bsq\nbyte order = 0\n");
  const std::string image = Write("scene.img", data);

  const ErrorLog log;
  for (const std::string& path : {library, whole, "ENVISLI:" + library, "ENVISLI:" + whole}) {
    SCOPED_TRACE(path);
    const Dataset dataset = OpenRaster(path);
    ASSERT_EQ(DriverOf(dataset), "ENVISLI");
    EXPECT_EQ(ReadAll(*dataset), data);
    // Looks at GDAL's last error as well as at the log, since the log leaves warnings out.
    EXPECT_EQ(CPLGetLastErrorType(), CE_None) << CPLGetLastErrorMsg();
  }
  EXPECT_EQ(DriverOf(OpenRaster(image)), "ENVI");
  // The text after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
}

// Asked first, the driver still leaves a file beside a library's header
// that is not the library's data: a GeoTIFF made from the library, or a
// data file of another name that holds more than the spectra.
TEST_F(GdalPlugin, LeavesOtherFilesBesideALibraryHeaderToTheirDrivers) {
  const std::string data = Encoded({1, 2, 3, 4}, 4, 0);
  const std::string library = WriteLibrary(LibraryHeader(2, 2, 4, 0), data);
  // The header describes 2 x 2 samples of 4 bytes, 16 bytes in all; this file has 16 + 14 = 30.
  const std::string longer = Write("lib.dat", data + "trailing bytes");
  {
    const Dataset dataset = OpenRaster(library);
    ASSERT_NE(dataset, nullptr);
    GDALDriver* tiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    // The block ends before the file is opened again: closing the copy is what completes the
    // GeoTIFF on disk.
    const Dataset copy(
        tiff->CreateCopy(Path("lib.tif").c_str(), dataset.get(), FALSE, nullptr, nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
  }
  const ErrorLog log;
  const Dataset copy = OpenRaster(Path("lib.tif"));
  ASSERT_EQ(DriverOf(copy), "GTiff");
  EXPECT_EQ(ReadAll(*copy), data);
  // It does not matter whether another driver takes the file or none does, only that this one
  // stays away.
  EXPECT_NE(DriverOf(OpenRaster(longer)), "ENVISLI");
  // Other drivers may complain about the file, so the log need not be empty; it just must not
  // mention ENVISLI.
  for (const std::string& error : log.errors()) EXPECT_EQ(error.find("ENVISLI"), std::string::npos);
  // The prefix names the driver outright, and then the surplus is accepted: the first 16 bytes are
  // read as the spectra and the 14 behind them are ignored.
  const Dataset asked = OpenRaster("ENVISLI:" + longer);
  ASSERT_EQ(DriverOf(asked), "ENVISLI");
  EXPECT_EQ(ReadAll(*asked), data);
}

TEST_F(GdalPlugin, GivesEntriesNamesIgnoreValueAndDescriptionAsGdalKeepsThem) {
  const std::string path = WriteLibrary(
      LibraryHeader(3, 3, 5, 0, 0,
                    "wavelength units = Nanometers\nwavelength = {\n 400, 500,\n 600}\n"
                    "spectra names = {\n Kaolinite CM9, Grass (dry)}\nsensor type = Unknown\n"
                    "data ignore value = -9999\n"),
      Encoded({1, 2, 3, 4, 5, 6, 7, 8, -9999}, 5, 0));
  const ErrorLog log;
  const Dataset dataset = OpenRaster(path);
  ASSERT_EQ(DriverOf(dataset), "ENVISLI");

  // Keys have their blanks replaced by underscores. A value that runs over several lines is joined
  // without the line breaks but keeps its braces and blanks: "{", " 400, 500," and " 600}" become
  // "{ 400, 500, 600}".
  const struct {
    const char* key;
    const char* value;
  } entries[] = {{"wavelength", "{ 400, 500, 600}"},
                 {"wavelength_units", "Nanometers"},
                 {"spectra_names", "{ Kaolinite CM9, Grass (dry)}"},
                 {"sensor_type", "Unknown"},
                 {"description", "{  two test spectra}"},
                 {"file_type", "ENVI Spectral Library"},
                 {"header_offset", "0"}};
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.key);
    const char* value = dataset->GetMetadataItem(entry.key, "ENVI");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, entry.value);
  }
  // The description outside the "ENVI" domain is the cleaned text, without braces and outer
  // blanks, unlike the entry checked above.
  EXPECT_STREQ(dataset->GetMetadataItem("DESCRIPTION"), "two test spectra");

  GDALRasterBand* band = dataset->GetRasterBand(1);
  // GetNoDataValue returns a number in any case; the flag says whether the header set one.
  int has_no_data = 0;
  EXPECT_EQ(band->GetNoDataValue(&has_no_data), -9999.0);
  EXPECT_TRUE(has_no_data);
  const GDALRasterAttributeTable* table = band->GetDefaultRAT();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->GetColumnCount(), 1);
  EXPECT_STREQ(table->GetNameOfCol(0), "name");
  EXPECT_EQ(table->GetUsageOfCol(0), GFU_Name);
  // The table has a row for each spectrum, not for each name, so row numbers match raster lines.
  // The third spectrum has no name and gets an empty one.
  ASSERT_EQ(table->GetRowCount(), 3);
  // The header names two of the three spectra.
  EXPECT_STREQ(table->GetValueAsString(0, 0), "Kaolinite CM9");
  EXPECT_STREQ(table->GetValueAsString(1, 0), "Grass (dry)");
  EXPECT_STREQ(table->GetValueAsString(2, 0), "");

  EXPECT_EQ(ReadAll(*dataset).size(), 9u * 8u);
  char** files = dataset->GetFileList();
  // ASSERT, because files[1] is read next. The header must be in the list so that tools which copy
  // or delete a dataset by its file list take it along.
  ASSERT_EQ(CSLCount(files), 2);
  EXPECT_EQ(files[1], Path("lib.hdr"));
  // The list belongs to the caller, unlike the table and the metadata strings, which stay with the
  // dataset.
  CSLDestroy(files);
  // Nothing of the work stays in GDAL's error state.
  EXPECT_EQ(CPLGetLastErrorType(), CE_None) << CPLGetLastErrorMsg();
  EXPECT_TRUE(log.errors().empty());
}

TEST_F(GdalPlugin, RefusesWithOneErrorCarryingTheCoreReason) {
  const std::string data = Encoded({1, 2, 3, 4}, 4, 0);
  struct Case {
    const char* name;
    std::string header;
    std::string data;
    Reason reason;
    bool plain_path_is_ours;  // false: other drivers are left to try it, silently
  };
  // "short" asks for 2 x 3 x 4 = 24 bytes and "offset" for 1 + 16 = 17, while the data has 16.
  // "binary" passes its length, since a string built from the bare literal would end at the zero
  // byte.
  const Case cases[] = {
      {"image",
       "ENVI\nsamples = 2\nlines = 1\nbands = 2\nfile type = ENVI Standard\ndata type = 4\n"
       "byte order = 0\n",
       data, Reason::kNotLibrary, false},
      {"esri", "BYTEORDER I\nLAYOUT BIL\nNROWS 2\nNCOLS 2\nNBANDS 1\nNBITS 32\n", data,
       Reason::kNotEnvi, false},
      {"short", LibraryHeader(2, 3, 4, 0), data, Reason::kShortData, true},
      {"offset", LibraryHeader(2, 2, 4, 0, 1), data, Reason::kShortData, true},
      {"binary", std::string("ENVI\nsamples = 2\nlines = 2\0\nfile type = x\n", 40), data,
       Reason::kNotText, false},
      {"complex", LibraryHeader(1, 2, 6, 0), data, Reason::kUnsupportedData, true},
      {"empty", LibraryHeader(2, 0, 4, 0), data, Reason::kUnsupportedData, true},
      {"interleave", LibraryHeader(2, 2, 4, 0, 0, "interleave = xyz\n"), data,
       Reason::kUnsupportedData, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteLibrary(c.header, c.data, c.name);
    {
      // With the prefix only this driver is meant, so it must explain itself: exactly one error,
      // holding both the reason's text and the path. The block ends this log before the next one
      // starts, so the two attempts are counted apart.
      const ErrorLog log;
      EXPECT_EQ(OpenRaster("ENVISLI:" + path), nullptr);
      ASSERT_EQ(log.errors().size(), 1u);
      EXPECT_NE(log.errors()[0].find(ReasonText(c.reason)), std::string::npos) << log.errors()[0];
      EXPECT_NE(log.errors()[0].find(path), std::string::npos) << log.errors()[0];
    }
    const ErrorLog log;
    // Another driver may well open the file, so the test asks only that it was not this one.
    const Dataset other = OpenRaster(path);
    EXPECT_NE(DriverOf(other), "ENVISLI");
    std::size_t ours = 0;
    // rfind with position 0 matches only at the start of the message, so an error of another
    // driver that mentions the name further on is not counted.
    for (const std::string& error : log.errors()) ours += error.rfind("ENVISLI: ", 0) == 0;
    EXPECT_EQ(ours, c.plain_path_is_ours ? 1u : 0u);
  }
  // A missing file, and a header given as its own data file: the header of
  // a library of one sample is long enough to be read as one.
  Write("tiny.sli.hdr", LibraryHeader(1, 1, 1, 0));
  Write("tiny.sli", "x");
  for (const auto& [path, reason] : {std::pair(Path("missing.sli"), Reason::kNoDataFile),
                                     std::pair(Path("tiny.sli.hdr"), Reason::kIsHeader)}) {
    SCOPED_TRACE(path);
    const ErrorLog log;
    EXPECT_EQ(OpenRaster("ENVISLI:" + path), nullptr);
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find(ReasonText(reason)), std::string::npos) << log.errors()[0];
  }
}

TEST_F(GdalPlugin, IsReadOnly) {
  const std::string path = WriteLibrary(LibraryHeader(2, 2, 4, 0), Encoded({1, 2, 3, 4}, 4, 0));
  {
    const ErrorLog log;
    EXPECT_EQ(OpenRaster(path, GDAL_OF_UPDATE), nullptr);
    ASSERT_EQ(log.errors().size(), 1u);
    // Finding the driver's own wording shows that the update was refused by the plugin, and not
    // merely passed over by all drivers.
    EXPECT_NE(log.errors()[0].find("read only"), std::string::npos);
  }
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ENVISLI");
  ASSERT_NE(driver, nullptr);
  // GDAL programs look at these two items to learn whether a driver can write; a null pointer
  // means it cannot.
  EXPECT_EQ(driver->GetMetadataItem(GDAL_DCAP_CREATE), nullptr);
  EXPECT_EQ(driver->GetMetadataItem(GDAL_DCAP_CREATECOPY), nullptr);
  const Dataset dataset = OpenRaster(path);
  ASSERT_NE(dataset, nullptr);
  {
    const ErrorLog log;
    EXPECT_EQ(driver->CreateCopy(Path("copy.sli").c_str(), dataset.get(), FALSE, nullptr, nullptr,
                                 nullptr),
              nullptr);
    EXPECT_EQ(log.errors().size(), 1u);
    // A refused copy must not leave an empty or partial file behind.
    EXPECT_FALSE(fs::exists(Path("copy.sli")));
  }
  const ErrorLog log;
  // For a dataset that does not handle overviews itself, GDAL would by default write them to an
  // .ovr file beside the data. The call must fail with the driver's own error and leave no such
  // file.
  const int level = 2;
  EXPECT_EQ(dataset->BuildOverviews("NEAREST", 1, &level, 0, nullptr, nullptr, nullptr, nullptr),
            CE_Failure);
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_NE(log.errors()[0].find("no overviews"), std::string::npos);
  EXPECT_FALSE(fs::exists(Path("lib.sli.ovr")));
  EXPECT_EQ(dataset->GetRasterBand(1)->GetOverviewCount(), 0);
}

TEST_F(GdalPlugin, ReadsThroughMemoryZipAndWebServer) {
  // The samples are 16-bit and stored with the most significant byte first. 300 is stored as 01 2C
  // and would read as 11265 if a little-endian host did not swap it, so a missing swap cannot go
  // unnoticed.
  const std::string header = LibraryHeader(3, 2, 2, 1, 0, "spectra names = {\n first, second}\n");
  const std::string data = Encoded({1, -2, 300, 4, 5, -32768}, 2, 1);
  const std::string expected = Encoded({1, -2, 300, 4, 5, -32768}, 2, kNativeOrder);
  // An ASSERT that fails in here leaves only the lambda; the test goes on to the next path, and
  // the trace names the one that failed.
  const auto expect_library = [&](const std::string& path) {
    SCOPED_TRACE(path);
    const ErrorLog log;
    const Dataset dataset = OpenRaster(path);
    ASSERT_EQ(DriverOf(dataset), "ENVISLI");
    EXPECT_EQ(ReadAll(*dataset), expected);
    EXPECT_STREQ(dataset->GetRasterBand(1)->GetDefaultRAT()->GetValueAsString(1, 0), "second");
    EXPECT_TRUE(log.errors().empty());
  };

  // /vsimem/ is shared by the whole process, so the path takes in the name of the test's own
  // directory.
  const std::string memory = "/vsimem/gdal_plugin_test/" + dir_.filename().string();
  WriteVsi(memory + "/lib.hdr", header);
  WriteVsi(memory + "/lib.sli", data);
  expect_library(memory + "/lib.sli");
  const std::string archive = "/vsizip/" + Path("libraries.zip");
  WriteVsi(archive + "/USGS/lib.hdr", header);
  WriteVsi(archive + "/USGS/lib.sli", data);
  expect_library(archive + "/USGS/lib.sli");
  // Files in /vsimem/ stay until they are removed, so the test cleans up after itself.
  VSIRmdirRecursive(memory.c_str());

  fs::create_directories(dir_ / "www" / "libraries");
  WriteLibrary(header, data, "www/libraries/lib");
  std::string why;
  const auto server = NginxServer::Start(dir_ / "www", dir_ / "nginx", why);
  // By now memory and zip have been checked; without nginx only the web part is left out, and
  // `why` gives the reason.
  if (server == nullptr) GTEST_SKIP() << why;
  expect_library("/vsicurl/" + server->url() + "/libraries/lib.sli");
  expect_library("ENVISLI:/vsicurl/" + server->url() + "/libraries/lib.sli");
  // The cloud setting: GDAL lists nothing, the header is asked for by name.
  VSICurlClearCache();
  // With EMPTY_DIR GDAL hands drivers an empty list of neighbouring files instead of reading the
  // directory, so a driver that trusted the list would conclude that there is no header.
  const ScopedConfig no_listing("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR");
  expect_library("/vsicurl/" + server->url() + "/libraries/lib.sli");
}

TEST_F(GdalPlugin, ReadsFromABucket) {
  std::string why;
  const auto server = S3Server::Start("spectra", dir_ / "s3", why);
  if (server == nullptr) GTEST_SKIP() << why;
  // The options must be in force before the first /vsis3/ path is used, as the writes below
  // already go to the server through GDAL.
  const ScopedConfig config(S3Options(*server));
  VSICurlClearCache();
  const std::string data = Encoded({1.5, -2, 3, 4}, 5, 0);
  WriteVsi("/vsis3/spectra/libraries/lib.hdr", LibraryHeader(2, 2, 5, 0));
  WriteVsi("/vsis3/spectra/libraries/lib.sli", data);
  const ErrorLog log;
  const Dataset dataset = OpenRaster("/vsis3/spectra/libraries/lib.sli");
  ASSERT_EQ(DriverOf(dataset), "ENVISLI");
  EXPECT_EQ(ReadAll(*dataset), data);
  EXPECT_TRUE(log.errors().empty());
}

// Every library of the corpus, through GDAL, holds the bytes the core reads.
TEST(GdalPluginCorpus, EveryLibraryEqualsTheCoreRead) {
  VARNHOLT_REQUIRE_CORPUS();
  int libraries = 0;
  for (const fs::path& header : CorpusHeaders()) {
    // Removes the four characters of ".hdr". "lib.sli.hdr" gives "lib.sli" at once; "lib.hdr"
    // gives "lib", which is not a file, so ".sli" is added.
    std::string data_path = header.string().substr(0, header.string().size() - 4);
    if (!fs::is_regular_file(data_path)) data_path += ".sli";
    if (!fs::is_regular_file(data_path)) continue;
    varnholt::SpectralLibraryFile library;
    // Only headers of images and the like are passed over. A library that fails to open for
    // another reason goes on and has to pass the checks below.
    if (library.Open(data_path.c_str()).reason == Reason::kNotLibrary) continue;
    SCOPED_TRACE(data_path);
    ++libraries;
    const auto& layout = library.layout();
    // Room for all spectra as they lie in the file, for example 4 bytes x 100 samples x 5 spectra
    // = 2000 bytes.
    std::string want(
        static_cast<std::size_t>(layout.sample_bytes) * layout.samples * layout.spectra, '\0');
    ASSERT_TRUE(library.Read(0, layout.spectra, want.data(), want.size()).ok());
    // The bytes are compared as they come, with no swap here, so a library of the other byte order
    // ends the test with this message.
    ASSERT_EQ(library.info().byte_order, 0) << "the corpus holds little-endian libraries";
    const ErrorLog log;
    const Dataset dataset = OpenRaster(data_path);
    ASSERT_EQ(DriverOf(dataset), "ENVISLI");
    EXPECT_EQ(ReadAll(*dataset), want);
    const GDALRasterAttributeTable* table = dataset->GetRasterBand(1)->GetDefaultRAT();
    ASSERT_EQ(table->GetRowCount(), layout.spectra);
    const auto& names = library.info().spectra_names;
    // A library may have no names, and front() needs at least one.
    if (!names.empty()) {
      EXPECT_EQ(table->GetValueAsString(0, 0), names.front());
    }
    EXPECT_NE(dataset->GetMetadataItem("wavelength", "ENVI"), nullptr);
    EXPECT_TRUE(log.errors().empty());
  }
  // Without a lower limit the test would also pass if every header had been skipped and nothing
  // compared.
  EXPECT_GE(libraries, 11);
}

}  // namespace
