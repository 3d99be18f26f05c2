/*
 * Checks how spectral libraries are written as a data file plus a header, from encoding single
 * samples up to replacing a library on disk. A library test typically takes SmallLibrary, changes
 * some fields, calls WriteLibrary and compares its result, the bytes and the directory listing.
 * Round trips go through the header parser and the spectrum reader, which holds writer and readers
 * to one format. Tests that need a file size limit or another user run the writer in a forked
 * child and learn the outcome from its exit status.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "spectral/library_writer.h"
#include "spectral/sample_conversion.h"
#include "spectral/sample_encoding.h"
#include "test_support.h"
#include "varnholt/image_header_info.h"
#include "varnholt/sli_spectral.h"

namespace varnholt::test {
namespace {

// Sorted because a directory iterator promises no order. Tests compare the complete list, so a
// leftover temporary file fails them too.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Three spectra of four samples whose values every data type holds.
LibraryContents SmallLibrary(std::int32_t data_type = 4, std::uint8_t byte_order = 0) {
  LibraryContents contents;
  contents.samples = 4;
  contents.names = {"Green grass", "Dry (1) grass", "Snow"};
  // Spectra lie one after another, so sample i of spectrum s is values[4 * s + i]: the 127 at
  // index 8 is sample 0 of the third spectrum. Tests that change a value by index rely on this
  // layout.
  contents.values = {0, 1, 2, 100, 7, 8, 9, 10, 127, 3, 0, 42};
  contents.wavelengths = {400, 450.5, 500, 2500};
  contents.wavelength_units = "Nanometers";
  contents.description = "three test spectra";
  contents.data_type = data_type;
  contents.byte_order = byte_order;
  return contents;
}

TEST(SampleEncoding, EveryCodeReadsBackThroughTheConversion) {
  const std::vector<double> values = {0, 1, 2, 100, 127};
  for (std::int32_t code : {1, 2, 3, 4, 5, 12, 13, 14, 15}) {
    for (std::uint8_t order : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "data type " << code << ", byte order " << int{order});
      // The encoder is not told the buffer's size, so the caller has to provide count times
      // SampleWidth(code) bytes: 5 samples of data type 2 take 10.
      std::vector<unsigned char> bytes(values.size() * SampleWidth(code));
      ASSERT_TRUE(EncodeSamples(values.data(), values.size(), code, order, bytes.data()));
      std::vector<double> back(values.size());
      ASSERT_TRUE(ConvertSamples(bytes.data(), code, order, values.size(), back.data()));
      EXPECT_EQ(back, values);
    }
  }
  double value = 1;
  unsigned char byte = 0;
  EXPECT_FALSE(EncodeSamples(&value, 1, 6, 0, &byte));
}

TEST(SampleEncoding, IntegerCodesHoldOnlyWholeNumbersInRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::int32_t code;
    double value;
    bool holds;
  };
  // The integer rows probe the limits: 32767 fits data type 2, 32768 does not. Near 64 bits
  // doubles are sparse: 18446744073709549568 is 2^64 - 2048, the largest double below 2^64, and
  // 2^64 itself is out of range. For data type 4 a finite value fails only by overflow, so 0.1
  // passes although it gets rounded, while 1e39 exceeds the float maximum of about 3.4e38.
  const Case cases[] = {
      {1, 0, true},
      {1, 255, true},
      {1, 256, false},
      {1, -1, false},
      {1, 0.5, false},
      {2, -32768, true},
      {2, 32767, true},
      {2, 32768, false},
      {2, nan, false},
      {3, 2147483647, true},
      {3, 2147483648.0, false},
      {12, 65535, true},
      {12, -1, false},
      {13, 4294967295.0, true},
      {13, 4294967296.0, false},
      {14, -9223372036854775808.0, true},
      {14, 9223372036854775808.0, false},
      {15, 18446744073709549568.0, true},
      {15, 18446744073709551616.0, false},
      {4, 1e38, true},
      {4, 1e39, false},
      {4, nan, true},
      {4, -inf, true},
      {4, 0.1, true},
      {5, 1e300, true},
      {5, nan, true},
      {6, 1, false},
      {0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "data type " << c.code << ", value " << c.value);
    EXPECT_EQ(SampleHolds(c.code, c.value), c.holds);
  }
}

using LibraryWriter = TempDirTest;

TEST_F(LibraryWriter, HeaderIsComposedByTheHeaderLineRules) {
  LibraryContents contents = SmallLibrary(2, 1);
  contents.reflectance_scale_factor = 10000;
  contents.data_ignore_value = -9999;
  // Both lists need one item per sample, four here. The 0.05 brings out the exponent form,
  // expected as 5.e-002, while 10 is expected as a bare "10." with its decimal point.
  contents.fwhm = {10, 10, 12.5, 0.05};
  contents.bbl = {1, 1, 0, 1};
  const std::string path = Path("lib.sli");
  const LibraryWriteResult result = WriteLibrary(path, contents);
  ASSERT_TRUE(result.ok()) << StatusText(result.status);
  EXPECT_EQ(ReadFileBytes(Path("lib.hdr")),
            "ENVI\n"
            "description = {\n"
            "  three test spectra}\n"
            "samples = 4\n"
            "lines =   3\n"
            "bands =   1\n"
            "header offset = 0\n"
            "file type = ENVI Spectral Library\n"
            "data type = 2\n"
            "interleave = bsq\n"
            "byte order = 1\n"
            "wavelength units = Nanometers\n"
            "reflectance scale factor = 10000.\n"
            "wavelength = {\n"
            "400., 450.5, 500., 2500.}\n"
            "spectra names = {\n"
            "Green grass, Dry (1) grass, Snow}\n"
            "data ignore value = -9999.\n"
            "fwhm = {\n"
            "10., 10., 12.5, 5.e-002}\n"
            "bbl = {\n"
            "1., 1., 0., 1.}\n");
  EXPECT_EQ(ReadFileBytes(path).size(), 3u * 4u * 2u);
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"lib.hdr", "lib.sli"}));
}

TEST_F(LibraryWriter, ListsOfOneItemKeepTheirBraces) {
  LibraryContents contents;
  contents.samples = 1;
  contents.names = {"grass"};
  contents.values = {0.5};
  contents.wavelengths = {550};
  contents.fwhm = {10};
  ASSERT_TRUE(WriteLibrary(Path("one.sli"), contents).ok());
  const std::string header = ReadFileBytes(Path("one.hdr"));
  // The search text spans three lists at once, so it also fixes their order and shows that an
  // unset ignore value leaves no line between the names and fwhm.
  EXPECT_NE(header.find("\nwavelength = {\n550.}\nspectra names = {\ngrass}\nfwhm = {\n10.}\n"),
            std::string::npos)
      << header;
}

TEST_F(LibraryWriter, EveryCodeAndByteOrderReadsBackThroughTheLibrary) {
  for (std::int32_t code : {1, 2, 3, 4, 5, 12, 13, 14, 15}) {
    for (std::uint8_t order : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "data type " << code << ", byte order " << int{order});
      const LibraryContents contents = SmallLibrary(code, order);
      const std::string path =
          Path("lib" + std::to_string(code) + "_" + std::to_string(order) + ".sli");
      const LibraryWriteResult result = WriteLibrary(path, contents);
      ASSERT_TRUE(result.ok()) << StatusText(result.status);

      CImageHeaderInfo header;
      ASSERT_TRUE(header.ReadImageHeaderInfo(path.c_str()));
      EXPECT_EQ(header.info.samples, 4);
      EXPECT_EQ(header.info.lines, 3);
      EXPECT_EQ(header.info.data_type, code);
      EXPECT_EQ(header.info.byte_order, order);
      EXPECT_EQ(header.info.file_type, "ENVI Spectral Library");
      EXPECT_EQ(header.info.spectra_names, contents.names);
      EXPECT_EQ(header.info.wavelength, contents.wavelengths);
      EXPECT_EQ(header.info.wavelength_units, "Nanometers");
      EXPECT_EQ(header.info.description, "three test spectra");
      for (std::int32_t i = 0; i < 3; ++i) {
        // One spectrum takes four samples of SampleWidth(code) bytes. ReadSpecData picks it by the
        // index i and fills in the bytes; CreateSpectral needs the data type and byte order to
        // turn them into doubles.
        std::vector<unsigned char> raw(4 * SampleWidth(code));
        CSLISpectral spectrum;
        ASSERT_EQ(spectrum.ReadSpecData(path.c_str(), raw.data(), SampleWidth(code), i, ""), 1);
        spectrum.CreateSpectral(raw.data(), code, 4, "", 0, header.info.wavelength, order, "", 0,
                                1.0, "");
        // Spectrum i covers values 4 * i to 4 * i + 3, so for i = 1 the expected doubles are 7, 8,
        // 9 and 10.
        EXPECT_EQ(std::vector<double>(spectrum.values, spectrum.values + 4),
                  std::vector<double>(contents.values.begin() + 4 * i,
                                      contents.values.begin() + 4 * i + 4));
      }
    }
  }
}

TEST_F(LibraryWriter, FloatValuesAreRoundedToFloat32AndKeptExactlyAsFloat64) {
  LibraryContents contents = SmallLibrary(4);
  contents.values[1] = 0.1;
  contents.values[2] = std::numeric_limits<double>::quiet_NaN();
  ASSERT_TRUE(WriteLibrary(Path("f.sli"), contents).ok());
  const std::string bytes = ReadFileBytes(Path("f.sli"));
  float stored = 0;
  // Sample 1 starts at byte 4 and sample 2 at byte 8. Copying straight into a float works because
  // byte order 0 is little-endian, which assumes a host of the same order.
  std::memcpy(&stored, bytes.data() + 4, 4);
  EXPECT_EQ(stored, 0.1f);
  std::memcpy(&stored, bytes.data() + 8, 4);
  EXPECT_TRUE(std::isnan(stored));

  contents.data_type = 5;
  ASSERT_TRUE(WriteLibrary(Path("d.sli"), contents).ok());
  double exact = 0;
  std::memcpy(&exact, ReadFileBytes(Path("d.sli")).data() + 8, 8);
  EXPECT_EQ(exact, 0.1);
}

TEST_F(LibraryWriter, RawSamplesAreWrittenByteForByte) {
  LibraryContents contents = SmallLibrary(4, 1);
  std::string bytes;
  // Since 37 is odd, the 48 bytes are distinct modulo 256, starting with 11, 48 and 85, so swapped
  // or shifted bytes cannot go unnoticed. Byte order 1 would make a stray swap visible on a
  // little-endian host.
  for (int i = 0; i < 3 * 4 * 4; ++i) bytes.push_back(static_cast<char>(i * 37 + 11));
  contents.raw.assign(bytes.begin(), bytes.end());
  contents.values.clear();
  ASSERT_TRUE(WriteLibrary(Path("raw.sli"), contents).ok());
  EXPECT_EQ(ReadFileBytes(Path("raw.sli")), bytes);
}

TEST_F(LibraryWriter, RefusesWhatNoReaderWouldGetBackAndTouchesNoFile) {
  struct Case {
    const char* what;
    void (*change)(LibraryContents&);
    LibraryProblem problem;
    // Expected position of the fault, counted from 0. For a value it is the index divided by 4 and
    // the remainder: index 6 gives spectrum 1, sample 2. For a bad name, spectrum is the name's
    // index; for a wavelength, fwhm or bbl item that is not finite, sample is the item's index.
    // Faults without a position give 0 and 0.
    std::size_t spectrum;
    std::size_t sample;
  };
  const Case cases[] = {
      {"comma in a name", [](LibraryContents& c) { c.names[1] = "a, b"; }, LibraryProblem::kBadName,
       1, 0},
      {"brace in a name", [](LibraryContents& c) { c.names[2] = "a}"; }, LibraryProblem::kBadName,
       2, 0},
      {"line feed in a name", [](LibraryContents& c) { c.names[0] = "a\nb"; },
       LibraryProblem::kBadName, 0, 0},
      {"carriage return in a name", [](LibraryContents& c) { c.names[0] = "a\r"; },
       LibraryProblem::kBadName, 0, 0},
      {"blank around a name", [](LibraryContents& c) { c.names[1] = " a"; },
       LibraryProblem::kBadName, 1, 0},
      {"fraction in int16", [](LibraryContents& c) { c.data_type = 2, c.values[6] = 2.5; },
       LibraryProblem::kValueDoesNotFit, 1, 2},
      {"too large for uint8", [](LibraryContents& c) { c.data_type = 1, c.values[11] = 256; },
       LibraryProblem::kValueDoesNotFit, 2, 3},
      {"negative in uint16", [](LibraryContents& c) { c.data_type = 12, c.values[0] = -1; },
       LibraryProblem::kValueDoesNotFit, 0, 0},
      {"NaN in int32",
       [](LibraryContents& c) {
         c.data_type = 3, c.values[5] = std::numeric_limits<double>::quiet_NaN();
       },
       LibraryProblem::kValueDoesNotFit, 1, 1},
      {"beyond float32", [](LibraryContents& c) { c.values[3] = 1e39; },
       LibraryProblem::kValueDoesNotFit, 0, 3},
      {"ignore value beyond int16",
       [](LibraryContents& c) { c.data_type = 2, c.data_ignore_value = -1e5; },
       LibraryProblem::kIgnoreValueDoesNotFit, 0, 0},
      {"complex data type", [](LibraryContents& c) { c.data_type = 6; },
       LibraryProblem::kUnsupportedDataType, 0, 0},
      {"byte order 2", [](LibraryContents& c) { c.byte_order = 2; }, LibraryProblem::kBadByteOrder,
       0, 0},
      {"no spectra",
       [](LibraryContents& c) {
         // Names and values are emptied together so that their counts still agree, at 0 x 4
         // samples, and the lack of spectra is what gets reported.
         c.names.clear();
         c.values.clear();
       },
       LibraryProblem::kEmpty, 0, 0},
      {"a value short", [](LibraryContents& c) { c.values.pop_back(); },
       LibraryProblem::kSampleCount, 0, 0},
      {"values and raw", [](LibraryContents& c) { c.raw.resize(48); }, LibraryProblem::kSampleCount,
       0, 0},
      {"wavelength short", [](LibraryContents& c) { c.wavelengths.pop_back(); },
       LibraryProblem::kWavelengthCount, 0, 0},
      {"fwhm long", [](LibraryContents& c) { c.fwhm.assign(5, 1.0); },
       LibraryProblem::kWavelengthCount, 0, 0},
      {"NaN wavelength",
       [](LibraryContents& c) { c.wavelengths[2] = std::numeric_limits<double>::quiet_NaN(); },
       LibraryProblem::kNotFinite, 0, 2},
      {"infinite fwhm",
       [](LibraryContents& c) {
         c.fwhm.assign(4, 1.0);
         c.fwhm[1] = -std::numeric_limits<double>::infinity();
       },
       LibraryProblem::kNotFinite, 0, 1},
      {"NaN bbl",
       [](LibraryContents& c) {
         c.bbl.assign(4, 1.0);
         c.bbl[3] = std::numeric_limits<double>::quiet_NaN();
       },
       LibraryProblem::kNotFinite, 0, 3},
      {"infinite scale factor",
       [](LibraryContents& c) {
         c.reflectance_scale_factor = std::numeric_limits<double>::infinity();
       },
       LibraryProblem::kNotFinite, 0, 0},
      {"brace in the units", [](LibraryContents& c) { c.wavelength_units = "{nm"; },
       LibraryProblem::kBadUnits, 0, 0},
      {"closing brace in the description", [](LibraryContents& c) { c.description = "a} b"; },
       LibraryProblem::kBadDescription, 0, 0},
      {"line feed in the description", [](LibraryContents& c) { c.description = "a\nb"; },
       LibraryProblem::kBadDescription, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryContents contents = SmallLibrary();
    c.change(contents);
    const LibraryWriteResult result = WriteLibrary(Path("lib.sli"), contents);
    EXPECT_EQ(result.status.reason, Reason::kBadRequest);
    EXPECT_EQ(result.problem, c.problem);
    EXPECT_EQ(result.spectrum, c.spectrum);
    EXPECT_EQ(result.sample, c.sample);
    EXPECT_TRUE(Entries(dir_).empty());
  }
}

TEST_F(LibraryWriter, ExistingLibraryIsReplacedOnlyWithForce) {
  const std::string path = Write("lib.sli", "old data");
  Write("lib.hdr", "ENVI\nold header\n");
  Write("lib.sli.hdr", "ENVI\nother old header\n");
  const LibraryContents contents = SmallLibrary();

  const LibraryWriteResult refused = WriteLibrary(path, contents);
  EXPECT_EQ(refused.problem, LibraryProblem::kExists);
  EXPECT_EQ(refused.status.reason, Reason::kAlreadyExists);
  EXPECT_EQ(refused.path, path);
  EXPECT_EQ(ReadFileBytes(path), "old data");
  fs::remove(path);
  // A header alone is in the way too: it would describe the new data.
  EXPECT_EQ(WriteLibrary(path, contents).path, Path("lib.hdr"));
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"lib.hdr", "lib.sli.hdr"}));

  Write("lib.sli", "old data");
  // The braces set force. lib.hdr is replaced, but lib.sli.hdr is deleted and listed in
  // removed_headers, since it would go on describing the old data. The new data file holds 3 x 4 x
  // 4 = 48 bytes.
  const LibraryWriteResult replaced = WriteLibrary(path, contents, {true});
  ASSERT_TRUE(replaced.ok()) << StatusText(replaced.status);
  EXPECT_EQ(replaced.removed_headers, std::vector<std::string>{Path("lib.sli.hdr")});
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"lib.hdr", "lib.sli"}));
  EXPECT_EQ(ReadFileBytes(path).size(), 48u);
  CImageHeaderInfo header;
  ASSERT_TRUE(header.ReadImageHeaderInfo(path.c_str()));
  EXPECT_EQ(header.info.spectra_names, contents.names);
}

TEST_F(LibraryWriter, DataFileWithoutAnExtensionIsReplacedWithItsOneHeader) {
  Write("lib", "old data");
  Write("lib.hdr", "ENVI\nold\n");
  // Without an extension, NAME.hdr and the whole-name form are both lib.hdr. The writer has to
  // notice that they are the same file: removing it as a leftover would leave the data with no
  // header.
  const LibraryWriteResult result = WriteLibrary(Path("lib"), SmallLibrary(), {true});
  ASSERT_TRUE(result.ok()) << StatusText(result.status);
  EXPECT_TRUE(result.removed_headers.empty());
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"lib", "lib.hdr"}));
  EXPECT_EQ(ReadFileBytes(Path("lib")).size(), 48u);
}

TEST_F(LibraryWriter, PathsThatCannotNameADataFileAreRefused) {
  fs::create_directory(Path("lib.sli"));
  const LibraryWriteResult result = WriteLibrary(Path("lib.sli"), SmallLibrary(), {true});
  EXPECT_EQ(result.status.reason, Reason::kIsDirectory);
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"lib.sli"});
  // Data stored as lib.hdr would collide with its own header, so that extension is refused in
  // either letter case.
  for (const char* name : {"lib.hdr", "lib.HDR", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(WriteLibrary(Path(name), SmallLibrary()).problem, LibraryProblem::kPathIsHeader);
  }
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"lib.sli"});
}

// Runs WriteLibrary in a child whose files may not grow past `limit` bytes,
// as on a disk that fills up. Returns the child's report: 0 success, 1
// failure of a file operation, 2 such a failure that left the library part
// old, part new, 3 setup, 4 contents refused.
int WriteWithFileSizeLimit(const std::string& path, const LibraryContents& contents, bool force,
                           rlim_t limit) {
  // The limit is set in a child because it would otherwise apply to the test process, where a
  // lowered hard limit cannot be raised again without privilege.
  const pid_t child = ::fork();
  if (child < 0) return 3;
  // Growing a file past the limit normally kills the process with SIGXFSZ; with the signal ignored
  // the write fails with EFBIG, which WriteLibrary can report. The child leaves through _exit so
  // that it neither runs the test program's exit handlers nor flushes its buffered output a second
  // time.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit size_limit{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &size_limit) != 0) ::_exit(3);
    const LibraryWriteResult result = WriteLibrary(path, contents, {force});
    // Tested before ok(), because refused contents would otherwise come back as 1 and pass for a
    // disk failure.
    if (result.status.reason == Reason::kBadRequest) ::_exit(4);
    ::_exit(result.ok() ? 0 : result.interrupted ? 2 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 3;
  return WEXITSTATUS(status);
}

// Many spectra of few samples: a small data file and a large header.
LibraryContents ManyNames(std::size_t count) {
  LibraryContents contents;
  contents.samples = 1;
  for (std::size_t i = 0; i < count; ++i) {
    // With a count of 2000 a name takes 17 to 20 characters, so the header needs more than 34000
    // bytes, beyond the 16384 the callers allow, while the data takes 2000 bytes at data type 1.
    contents.names.push_back("spectrum number " + std::to_string(i));
    // The remainder stays within 0 to 199 and so fits an unsigned byte: 1995 becomes 195.
    contents.values.push_back(static_cast<double>(i % 200));
  }
  contents.data_type = 1;
  return contents;
}

TEST_F(LibraryWriter, FullDiskLeavesNothingBehind) {
  LibraryContents big = SmallLibrary(5);
  big.samples = 4096;
  // At data type 5 this makes 3 x 4096 x 8 = 98304 bytes, six times the limit, so the data file
  // itself cannot be completed. The four wavelengths have to go, as their count no longer matches
  // the samples and the contents would be refused with 4.
  big.values.assign(3 * 4096, 0.5);
  big.wavelengths.clear();
  EXPECT_EQ(WriteWithFileSizeLimit(Path("big.sli"), big, false, 16384), 1);
  // The data fits; the header does not.
  EXPECT_EQ(WriteWithFileSizeLimit(Path("names.sli"), ManyNames(2000), false, 16384), 1);
  EXPECT_TRUE(Entries(dir_).empty()) << Entries(dir_).size() << " files left";

  // With force, a failure before the new data is in place keeps the old
  // library as it was.
  Write("big.sli", "old data");
  Write("big.hdr", "ENVI\nold\n");
  EXPECT_EQ(WriteWithFileSizeLimit(Path("big.sli"), big, true, 16384), 1);
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"big.hdr", "big.sli"}));
  EXPECT_EQ(ReadFileBytes(Path("big.sli")), "old data");
  EXPECT_EQ(ReadFileBytes(Path("big.hdr")), "ENVI\nold\n");
}

TEST_F(LibraryWriter, NewHeaderTooLargeForTheDiskKeepsTheOldLibrary) {
  // The new data fits, the new header does not: both are written before
  // either takes its place, so the old library stays whole.
  Write("names.sli", "old data");
  Write("names.hdr", "ENVI\nold\n");
  // If the data took its place before the header was written, this would return 2 and names.sli
  // would hold 2000 new bytes.
  EXPECT_EQ(WriteWithFileSizeLimit(Path("names.sli"), ManyNames(2000), true, 16384), 1);
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"names.hdr", "names.sli"}));
  EXPECT_EQ(ReadFileBytes(Path("names.sli")), "old data");
  EXPECT_EQ(ReadFileBytes(Path("names.hdr")), "ENVI\nold\n");
}

TEST_F(LibraryWriter, ForceNeverReplacesWhatTheCallerMayNotWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to try the write as another user";
  // A shared directory anyone may write, holding root's library.
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  // The open directory lets the other user create and rename files in it, so the refusal has to
  // come from a check on the existing library and not from a failure to create new files.
  Write("lib.sli", "old data");
  Write("lib.hdr", "ENVI\nold\n");
  // Root's own data file first, then one that anyone may write but whose
  // replacement would belong to the caller instead of root.
  for (const Reason expected : {Reason::kPermission, Reason::kOwnerWouldChange}) {
    SCOPED_TRACE(ReasonText(expected));
    if (expected == Reason::kOwnerWouldChange) {
      ASSERT_EQ(::chmod(Path("lib.sli").c_str(), 0666), 0);
    }
    // Dropping root cannot be undone within a process, so each round does it in a child and the
    // parent keeps its rights for the next one.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group goes first, because without root the process may no longer change it. The reason
      // travels as the exit status, which keeps 8 bits, so its number must stay below 255, the
      // value set aside for a failed drop.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(255);
      const LibraryWriteResult result = WriteLibrary(Path("lib.sli"), SmallLibrary(), {true});
      ::_exit(static_cast<int>(result.status.reason));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 255) GTEST_SKIP() << "could not drop root privileges";
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(expected));
    EXPECT_EQ(ReadFileBytes(Path("lib.sli")), "old data");
    EXPECT_EQ(ReadFileBytes(Path("lib.hdr")), "ENVI\nold\n");
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"lib.hdr", "lib.sli"}));
  }
}

}  // namespace
}  // namespace varnholt::test
