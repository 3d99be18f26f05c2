// ReadSpecData on spectral libraries written by the tests, the file layer
// under it, and a sweep over every spectral library of the corpus.

#include <fcntl.h>
#include <gdal_priv.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/read_only_file.h"
#include "status_printing.h"
#include "test_support.h"
#include "varnholt/image_header_info.h"
#include "varnholt/sli_spectral.h"

namespace {

using varnholt::ReadOnlyFile;
using varnholt::Reason;
using varnholt::test::CorpusDir;
using varnholt::test::CorpusHeaders;
using varnholt::test::ReadFileBytes;
using varnholt::test::TempDirTest;
using varnholt::test::WriteFileBytes;
namespace fs = std::filesystem;

// Counts, per file name, the opens of files in one directory while it lives
// (Linux inotify), so a test can tell whether the data file was opened.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& dir) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, dir.c_str(), IN_OPEN);
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool ok() const { return fd_ >= 0; }

  // Opens of each name since the last call.
  std::map<std::string, int> Take() {
    std::map<std::string, int> opens;
    alignas(inotify_event) char events[4096];
    for (;;) {
      const ssize_t got = read(fd_, events, sizeof events);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        inotify_event event;
        std::memcpy(&event, events + at, sizeof event);
        const char* name = events + at + sizeof(inotify_event);
        ++opens[event.len > 0 ? std::string(name) : std::string()];
        at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
      }
    }
    return opens;
  }

 private:
  int fd_;
};

// Byte p of a test library: varies with p so that every spectrum differs.
unsigned char PatternByte(std::size_t p) {
  return static_cast<unsigned char>((p * 2654435761u) >> 13);
}

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t p = 0; p < size; ++p) bytes[p] = static_cast<char>(PatternByte(p));
  return bytes;
}

std::string LibraryHeader(std::int32_t samples, std::int32_t lines, const std::string& names,
                          int data_type = 4, int byte_order = 0) {
  std::string text = "ENVI\ndescription = {test library}\n";
  text += "samples = " + std::to_string(samples) + "\n";
  text += "lines = " + std::to_string(lines) + "\n";
  text += "bands = 1\nheader offset = 0\nfile type = ENVI Spectral Library\n";
  text += "data type = " + std::to_string(data_type) + "\ninterleave = bsq\n";
  text += "byte order = " + std::to_string(byte_order) + "\n";
  if (!names.empty()) text += "spectra names = {" + names + "}\n";
  return text;
}

class SpectralLibrary : public TempDirTest {
 protected:
  // Writes lib.hdr and lib.sli; returns the data file's path.
  std::string WriteLibrary(const std::string& header, const std::string& data) {
    Write("lib.hdr", header);
    return Write("lib.sli", data);
  }

  // The default library: 10 spectra of 200 four-byte samples.
  std::string WriteTenSpectra(const std::string& names = "") {
    data_ = Pattern(10 * 200 * 4);
    return WriteLibrary(LibraryHeader(200, 10, names), data_);
  }

  std::string Spectrum(std::size_t index, std::size_t bytes = 800) const {
    return data_.substr(index * bytes, bytes);
  }

  // Opens of lib.sli by a call, less those the header lookup makes by itself
  // (GDAL's directory listing may look at the data file too). Negative when
  // the call was refused before it even looked for the header.
  template <typename Call>
  int DataOpensBy(const std::string& data_path, Call call) {
    OpenWatch watch(dir_.string());
    EXPECT_TRUE(watch.ok());
    CImageHeaderInfo header;
    header.ReadImageHeaderInfo(data_path.c_str());
    const int by_lookup = watch.Take()["lib.sli"];
    call();
    return watch.Take()["lib.sli"] - by_lookup;
  }

  std::string data_;
  CSLISpectral spectral_;
  std::vector<char> buffer_ = std::vector<char>(800, 'x');
};

std::string AsString(const std::vector<char>& buffer, std::size_t size = 800) {
  return std::string(buffer.data(), size);
}

TEST_F(SpectralLibrary, ReadsEachSpectrumFromItsOffset) {
  const std::string path = WriteTenSpectra();
  for (const int index : {0, 1, 5, 9}) {
    SCOPED_TRACE(index);
    ASSERT_EQ(spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, index, nullptr), 1);
    EXPECT_EQ(AsString(buffer_), Spectrum(index));  // index 9: bytes 7200 to 7999
  }
}

// Mend: the spectra start "header offset" bytes into the data file; the last
// entry whose normalised key is exactly "header_offset" counts.
TEST_F(SpectralLibrary, SpectraStartAfterTheHeaderOffset) {
  const std::string library = Pattern(16 + 10 * 800);
  const struct {
    const char* entries;
    std::size_t offset;  // expected; npos: refused
  } cases[] = {
      {"header offset = 16\n", 16},
      {"header offset = {16}\n", 16},
      {"header offset = 8\nheader offset = 16\n", 16},
      {"header offset = 16\nheader  offset = 8\n", 16},  // key "header__offset": not it
      {"Header offset = 8\n", 0},
      {"my header offset = 8\n", 0},
      {"header offset = 16 bytes\n", 16},
      {"header offset = x\n", 0},
      {"header offset = -16\n", std::string::npos},
      {"header offset = 99999999999\n", std::string::npos},  // INT32_MAX: past the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    const std::string header =
        "ENVI\nsamples = 200\nlines = 10\nspectra names = {a, b}\n" + std::string(c.entries);
    const std::string path = WriteLibrary(header, library);
    std::vector<char> buffer(800, 'x');
    const std::int32_t result = spectral_.ReadSpecData(path.c_str(), buffer.data(), 4, -1, "b");
    if (c.offset == std::string::npos) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(AsString(buffer), std::string(800, 'x'));
    } else {
      ASSERT_EQ(result, 1);
      EXPECT_EQ(AsString(buffer), library.substr(c.offset + 800, 800));
    }
  }
}

// The sized form reads only when the buffer fits the spectrum as this call
// reads the header: a header rewritten since the caller sized its buffer is
// refused, whichever way "samples" changed, and the buffer is not touched.
TEST_F(SpectralLibrary, SizedReadRefusesABufferThatDoesNotFitTheSpectrum) {
  const std::string path = WriteTenSpectra("a, b");
  ASSERT_EQ(spectral_.ReadSpecData(path.c_str(), buffer_.data(), buffer_.size(), 4, -1, "b"), 1);
  EXPECT_EQ(AsString(buffer_), Spectrum(1));
  for (const std::int32_t samples : {201, 199, 0}) {
    SCOPED_TRACE(samples);
    WriteLibrary(LibraryHeader(samples, 2, "a, b"), data_);
    std::vector<char> buffer(800, 'x');
    EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), buffer.data(), buffer.size(), 4, 1, nullptr), 0);
    EXPECT_EQ(AsString(buffer), std::string(800, 'x'));
  }
  // Sized to the header as it now is, it reads; another width does not fit.
  WriteLibrary(LibraryHeader(100, 2, "a, b"), data_);
  EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), buffer_.data(), 400, 4, 1, nullptr), 1);
  EXPECT_EQ(AsString(buffer_, 400), data_.substr(400, 400));
  EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), buffer_.data(), 400, 2, 1, nullptr), 0);
  EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), nullptr, 0, 0, 1, nullptr), 0);
}

TEST_F(SpectralLibrary, IndexNotBelowLinesIsRefusedBeforeTheDataFileOpens) {
  const std::string path = WriteTenSpectra();
  for (const int index : {10, 11, INT32_MAX}) {
    SCOPED_TRACE(index);
    int result = -1;
    EXPECT_EQ(
        DataOpensBy(
            path,
            [&] { result = spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, index, "x"); }),
        0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(AsString(buffer_), std::string(800, 'x'));
  }
  EXPECT_EQ(
      DataOpensBy(path, [&] { spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, 9, ""); }),
      1);
}

TEST_F(SpectralLibrary, ByNameTheFirstExactMatchIsRead) {
  const std::string path = WriteTenSpectra("grass, soil, water, soil, Rock, r o c k, 7, x, y, z");
  struct Case {
    int index;
    const char* name;
    int expected;  // spectrum read, or -1 for a refusal
  };
  const Case cases[] = {
      {-1, "water", 2},    {-1, "soil", 1},  // the first of two equal names
      {-1, "Rock", 4},     {-1, "r o c k", 5}, {-1, "7", 6},       {-1, "rock", -1},
      {-1, "WATER", -1},   {-1, "wat", -1},    {-1, "water ", -1}, {-1, "", -1},
      {-1, "unknown", -1}, {0, "water", 0},  // an index wins; the name is ignored
      {3, nullptr, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " " + (c.name ? c.name : "(null)"));
    std::vector<char> buffer(800, 'x');
    const int result = spectral_.ReadSpecData(path.c_str(), buffer.data(), 4, c.index, c.name);
    if (c.expected < 0) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(AsString(buffer), std::string(800, 'x'));
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(AsString(buffer), Spectrum(static_cast<std::size_t>(c.expected)));
    }
  }
}

TEST_F(SpectralLibrary, NamesAndLinesDisagree) {
  data_ = Pattern(2 * 200 * 4);
  // More names than spectra: a name past the last spectrum is refused.
  std::string path = WriteLibrary(LibraryHeader(200, 2, "a, b, c"), data_);
  EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, -1, "b"), 1);
  EXPECT_EQ(AsString(buffer_), Spectrum(1));
  EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, -1, "c"), 0);
  // Fewer names than spectra, or none: unknown names are refused, indexes work.
  for (const std::string names : {"a", ""}) {
    SCOPED_TRACE(names);
    path = WriteLibrary(LibraryHeader(200, 2, names), data_);
    EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, -1, "b"), 0);
    EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, 1, nullptr), 1);
  }
  // No "lines" at all: the count stays 0 and no spectrum exists.
  path = WriteLibrary("ENVI\nsamples = 200\nspectra names = {a}\n", data_);
  EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, 0, nullptr), 0);
  EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, -1, "a"), 0);
}

TEST_F(SpectralLibrary, NullBufferOpensNothing) {
  const std::string path = WriteTenSpectra("a");
  OpenWatch watch(dir_.string());
  ASSERT_TRUE(watch.ok());
  EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), nullptr, 4, 0, nullptr), 0);
  EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), nullptr, 4, -1, "a"), 0);
  std::vector<unsigned char> buffer(16);
  EXPECT_EQ(spectral_.ReadSpecData(nullptr, buffer.data(), 4, 0, nullptr), 0);
  EXPECT_TRUE(watch.Take().empty());
}

TEST_F(SpectralLibrary, MissingHeaderOrDataFileGivesZero) {
  const std::string path = WriteTenSpectra();
  fs::remove(Path("lib.hdr"));
  EXPECT_EQ(DataOpensBy(
                path,
                [&] {
                  EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, 0, nullptr), 0);
                }),
            0);
  // A header whose data file is gone.
  WriteTenSpectra();
  fs::remove(path);
  EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, 0, nullptr), 0);
  EXPECT_EQ(spectral_.ReadSpecData(nullptr, buffer_.data(), 4, 0, nullptr), 0);
}

// Choice made for safety: a data file shorter than its header says is refused whole, even for
// a spectrum it holds, since its spectra may belong to another header (a library caught between
// the renames of its two files); a spectrum is never half read. Bytes after the last spectrum
// are taken, as other ENVI readers take them.
TEST_F(SpectralLibrary, ADataFileShorterThanItsHeaderIsRefusedWholeALongerOneIsRead) {
  data_ = Pattern(10 * 800 - 100);  // the last spectrum lacks 100 bytes
  std::string path = WriteLibrary(LibraryHeader(200, 10, ""), data_);
  buffer_.assign(800, 'x');
  EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, 0, nullptr), 0);
  EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, 9, nullptr), 0);
  EXPECT_EQ(AsString(buffer_), std::string(800, 'x'));
  // The header promises more spectra than the file holds.
  data_ = Pattern(10 * 800);
  path = WriteLibrary(LibraryHeader(200, 12, ""), data_);
  EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, 0, nullptr), 0);
  EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, 11, nullptr), 0);
  // An empty data file.
  path = WriteLibrary(LibraryHeader(200, 1, ""), "");
  EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, 0, nullptr), 0);
  // Trailing bytes.
  data_ = Pattern(10 * 800 + 3);
  path = WriteLibrary(LibraryHeader(200, 10, ""), data_);
  EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, 9, nullptr), 1);
  EXPECT_EQ(AsString(buffer_), Spectrum(9));
}

// Choice made for safety: requests whose size or position makes no sense are refused
// before the data file is opened, so nothing is read outside the buffer.
TEST_F(SpectralLibrary, NonsenseRequestsAreRefusedBeforeTheDataFileOpens) {
  struct Case {
    const char* what;
    std::int32_t samples;
    std::int32_t sample_bytes;
    std::int32_t index;
    const char* name;
  };
  const Case cases[] = {
      {"index below -1", 200, 4, -2, "a"},
      {"lowest index", 200, 4, INT32_MIN, "a"},
      {"null name with index -1", 200, 4, -1, nullptr},
      {"negative sample width", 200, -4, 0, nullptr},
      {"negative samples in the header", -200, 4, 0, nullptr},
      {"most negative samples", INT32_MIN, 4, 0, nullptr},
      {"spectrum larger than one read", 600000000, 8, 0, nullptr},
      {"largest spectrum", INT32_MAX, INT32_MAX, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = WriteLibrary(LibraryHeader(c.samples, 10, "a, b"), Pattern(8000));
    int result = -1;
    EXPECT_LE(DataOpensBy(path,
                          [&] {
                            result = spectral_.ReadSpecData(path.c_str(), buffer_.data(),
                                                            c.sample_bytes, c.index, c.name);
                          }),
              0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(AsString(buffer_), std::string(800, 'x'));
  }
}

TEST_F(SpectralLibrary, ZeroBytesToReadSucceedAndLeaveTheBuffer) {
  std::string path = WriteLibrary(LibraryHeader(0, 10, "a"), Pattern(8000));
  EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, 9, nullptr), 1);
  EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, -1, "a"), 1);
  path = WriteLibrary(LibraryHeader(200, 10, ""), Pattern(8000));
  EXPECT_EQ(spectral_.ReadSpecData(path.c_str(), buffer_.data(), 0, 3, nullptr), 1);
  EXPECT_EQ(AsString(buffer_), std::string(800, 'x'));
}

// Choice made for safety: a seek that fails is reported. A pipe has no positions; it is
// filled beforehand so that the header lookup's peek at the data file does
// not wait, and its write end stays open so that opening it does not wait.
// (A read that fails delivers fewer bytes, like the cut-short file above.)
TEST_F(SpectralLibrary, FailedSeekGivesZero) {
  Write("lib.hdr", LibraryHeader(200, 10, ""));
  ASSERT_EQ(mkfifo(Path("lib.sli").c_str(), 0600), 0);
  const int writer = open(Path("lib.sli").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string filler(60000, 'a');
  ASSERT_EQ(write(writer, filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
  EXPECT_EQ(spectral_.ReadSpecData(Path("lib.sli").c_str(), buffer_.data(), 4, 0, nullptr), 0);
  close(writer);
}

TEST_F(SpectralLibrary, LeavesTheObjectAsItWas) {
  const std::string path = WriteTenSpectra("a, b");
  const std::vector<std::int16_t> samples = {4, -2, 8};
  ASSERT_EQ(
      spectral_.CreateSpectral(samples.data(), 2, 3, "t3", 3, {0.5, 0.6}, 0, "t2", 2, 2.5, "t1"),
      1);
  spectral_.SetID(42);
  const double* values = spectral_.values;
  const auto snapshot = [&] {
    return std::make_tuple(spectral_.text1, spectral_.sample_count, spectral_.number1,
                           spectral_.wavelengths, spectral_.values, spectral_.data_type,
                           spectral_.id, spectral_.text2, spectral_.number2, spectral_.text3,
                           spectral_.number3, spectral_.min_value, spectral_.max_value,
                           std::vector<double>(values, values + 3));
  };
  const auto before = snapshot();
  spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, 1, nullptr);
  spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, -1, "b");
  spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, 10, nullptr);
  spectral_.ReadSpecData(path.c_str(), buffer_.data(), 4, -1, "zz");
  spectral_.ReadSpecData(Path("none.sli").c_str(), buffer_.data(), 4, 0, nullptr);
  EXPECT_EQ(snapshot(), before);
}

// The typical road: header, spectrum by name, conversion. The samples are
// big-endian 16-bit integers, as a hand-made library might hold them.
TEST_F(SpectralLibrary, ReadThenConvertBigEndianSamples) {
  std::string data;
  for (const std::int16_t v : {1, -2, 300, -32768, 32767, 0, 10, 20, 30, 40, 50, 60}) {
    const auto bits = static_cast<std::uint16_t>(v);
    data += {static_cast<char>(bits >> 8), static_cast<char>(bits & 0xFF)};
  }
  std::string header = LibraryHeader(6, 2, "first, second", 2, 1);
  header += "wavelength = {0.4, 0.5, 0.6, 0.7, 0.8, 0.9}\n";
  const std::string path = WriteLibrary(header, data);

  CImageHeaderInfo library;
  ASSERT_TRUE(library.ReadImageHeaderInfo(path.c_str()));
  std::vector<std::int16_t> raw(static_cast<std::size_t>(library.info.samples));
  ASSERT_EQ(spectral_.ReadSpecData(path.c_str(), raw.data(), 2, -1, "first"), 1);
  ASSERT_EQ(spectral_.CreateSpectral(raw.data(), library.info.data_type, library.info.samples, "",
                                     0, library.info.wavelength, library.info.byte_order, "", 0,
                                     1.0, "first"),
            1);
  EXPECT_EQ(std::vector<double>(spectral_.values, spectral_.values + 6),
            (std::vector<double>{1, -2, 300, -32768, 32767, 0}));
  EXPECT_EQ(spectral_.wavelengths, (std::vector<double>{0.4, 0.5, 0.6, 0.7, 0.8, 0.9}));
  EXPECT_EQ(spectral_.min_value, -32768.0);
  EXPECT_EQ(spectral_.max_value, 32767.0);
}

class ReadOnlyFileTest : public TempDirTest {};

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST_F(ReadOnlyFileTest, ReadsAtAbsolutePositions) {
  const std::string path = Write("f.bin", "0123456789");
  ReadOnlyFile file;
  ASSERT_TRUE(file.Open(path.c_str()));
  char buffer[8] = {};
  ASSERT_TRUE(file.Seek(3));
  EXPECT_EQ(file.Read(buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "3456");
  EXPECT_EQ(file.Read(buffer, 8), 3u);  // up to the end: fewer bytes
  EXPECT_EQ(std::string(buffer, 3), "789");
  ASSERT_TRUE(file.Seek(1000));  // past the end is a position, with nothing there
  EXPECT_EQ(file.Read(buffer, 8), 0u);
  EXPECT_FALSE(file.Seek(-1));
  EXPECT_TRUE(file.Seek(0));
  EXPECT_EQ(file.Read(buffer, 0), 0u);
}

TEST_F(ReadOnlyFileTest, RefusesWhatItCannotOpenOrSeek) {
  ReadOnlyFile file;
  EXPECT_FALSE(file.Open(Path("missing").c_str()));
  EXPECT_FALSE(file.Open(nullptr));
  EXPECT_FALSE(file.IsOpen());
  char buffer[4];
  EXPECT_FALSE(file.Seek(0));
  EXPECT_EQ(file.Read(buffer, 4), 0u);
  // Only regular files: a directory, and a FIFO without a writer (on which a
  // plain open would wait), are refused at once.
  EXPECT_EQ(file.Open(dir_.c_str()).reason, Reason::kIsDirectory);
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  EXPECT_EQ(file.Open(Path("pipe").c_str()).reason, Reason::kNotRegularFile);
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(ReadOnlyFileTest, ClosesOnEveryWayOut) {
  const std::string path = Write("f.bin", "abc");
  const std::size_t before = OpenDescriptors();
  {
    ReadOnlyFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    ASSERT_TRUE(file.Open(path.c_str()));  // reopening closes the first
    EXPECT_EQ(OpenDescriptors(), before + 1);
  }
  EXPECT_EQ(OpenDescriptors(), before);
  try {
    ReadOnlyFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

// Every spectral library of the corpus that has its data file, spectrum by
// spectrum, by index and by name, against GDAL's ENVI driver reading the same
// bytes. GDAL 3.6 refuses the file type "ENVI Spectral Library", so it gets a
// copy of the header that says "ENVI Standard". Libraries whose header is
// named x.sli.hdr are copied as x.sli + x.hdr first: the library looks only
// for x.hdr beside x.sli.
class CorpusLibraries : public TempDirTest {};

struct GdalRows {
  int samples = 0;
  int lines = 0;
  std::vector<double> values;  // lines x samples
};

GdalRows ReadWithGdal(const fs::path& header, const fs::path& data, const std::string& dir) {
  GdalRows rows;
  std::string text = ReadFileBytes(header.string());
  const std::string from = "ENVI Spectral Library", to = "ENVI Standard";
  const std::size_t at = text.find(from);
  if (at == std::string::npos) return rows;
  text.replace(at, from.size(), to);
  fs::create_directories(dir);
  const fs::path copy = fs::path(dir) / data.filename();
  fs::copy_file(data, copy);
  WriteFileBytes((fs::path(dir) / data.stem()).string() + ".hdr", text);
  GDALAllRegister();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  GDALDataset* dataset = GDALDataset::Open(copy.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  CPLPopErrorHandler();
  if (dataset == nullptr) return rows;
  rows.samples = dataset->GetRasterXSize();
  rows.lines = dataset->GetRasterYSize();
  rows.values.resize(static_cast<std::size_t>(rows.samples) * rows.lines);
  const CPLErr err = dataset->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, rows.samples, rows.lines,
                                                         rows.values.data(), rows.samples,
                                                         rows.lines, GDT_Float64, 0, 0, nullptr);
  GDALClose(dataset);
  if (err != CE_None) rows.values.clear();
  return rows;
}

bool SameValue(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || a == b;
}

TEST_F(CorpusLibraries, EverySpectrumMatchesGdalByIndexAndByName) {
  VARNHOLT_REQUIRE_CORPUS();
  int swept = 0;
  for (const fs::path& header : CorpusHeaders()) {
    if (ReadFileBytes(header.string()).find("ENVI Spectral Library") == std::string::npos) continue;
    // x.hdr belongs to x.sli; x.sli.hdr names its data file in full.
    const bool long_name = header.stem().extension() == ".sli";
    fs::path data = long_name ? header.parent_path() / header.stem()
                              : fs::path(header).replace_extension(".sli");
    if (!fs::exists(data)) continue;  // header-only items of the corpus
    const std::string name = fs::relative(header, CorpusDir()).string();
    SCOPED_TRACE(name);
    if (long_name) {
      const fs::path local = dir_ / ("ours_" + std::to_string(swept));
      fs::create_directories(local);
      fs::copy_file(data, local / data.filename());
      fs::copy_file(header, local / (data.stem().string() + ".hdr"));
      data = local / data.filename();
    }

    CImageHeaderInfo library;
    ASSERT_TRUE(library.ReadImageHeaderInfo(data.c_str()));
    const ST_ImageHeaderInfo& info = library.info;
    const GdalRows gdal = ReadWithGdal(header, data, Path("gdal_" + std::to_string(swept)));
    ASSERT_EQ(gdal.samples, info.samples);
    ASSERT_EQ(gdal.lines, info.lines);
    ASSERT_FALSE(gdal.values.empty());
    const int width = info.data_type == 4 ? 4 : 8;
    ASSERT_TRUE(info.data_type == 4 || info.data_type == 5) << info.data_type;

    std::vector<char> raw(static_cast<std::size_t>(info.samples) * width);
    CSLISpectral spectrum;
    const auto expect_row = [&](int row) {
      ASSERT_EQ(spectrum.CreateSpectral(raw.data(), info.data_type, info.samples, "", 0,
                                        info.wavelength, info.byte_order, "", 0, 1.0, ""),
                1);
      const double* expected = gdal.values.data() + static_cast<std::size_t>(row) * info.samples;
      for (int i = 0; i < info.samples; ++i) {
        ASSERT_TRUE(SameValue(spectrum.values[i], expected[i]))
            << "spectrum " << row << " sample " << i << ": " << spectrum.values[i] << " vs "
            << expected[i];
      }
    };
    for (int k = 0; k < info.lines; ++k) {
      ASSERT_EQ(spectrum.ReadSpecData(data.c_str(), raw.data(), width, k, nullptr), 1) << k;
      expect_row(k);
    }
    const int named = std::min<int>(info.lines, static_cast<int>(info.spectra_names.size()));
    for (int k = 0; k < named; ++k) {
      const std::string& spectrum_name = info.spectra_names[static_cast<std::size_t>(k)];
      const int first = static_cast<int>(
          std::find(info.spectra_names.begin(), info.spectra_names.end(), spectrum_name) -
          info.spectra_names.begin());
      ASSERT_EQ(spectrum.ReadSpecData(data.c_str(), raw.data(), width, -1, spectrum_name.c_str()),
                1)
          << spectrum_name;
      expect_row(first);
    }
    ++swept;
  }
  EXPECT_EQ(swept, 11);
}

}  // namespace
