// The core's image reader: every read of every interleave, byte order and
// header offset against values written by hand, the missing-sample rule, the
// refusals, and reads from several threads at once.

#include "image/image_file.h"

#include <cpl_vsi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "image/window_rows.h"
#include "test_support.h"

namespace varnholt {
namespace {

using test::ReadFileBytes;
using test::TempDirTest;

// Sample (x, y, band) of the test images: distinct in every position and
// exact in every data type used.
double ValueAt(std::int64_t x, std::int64_t y, std::int64_t band) {
  // For example, x = 3, y = 2, band = 1 gives 123, so a wrong value in a failure message tells
  // which sample was read instead. This works while x and y stay below 10. The largest value of
  // the default 5 x 4 x 3 image is 234, which still fits the unsigned byte of data type 1.
  return static_cast<double>(band * 100 + y * 10 + x);
}

// The three extents differ, so a reader that swaps two axes cannot get the right samples by
// chance.
struct Shape {
  std::int64_t samples = 5;
  std::int64_t lines = 4;
  std::int64_t bands = 3;
};

// The bytes of one sample of ENVI `data_type` in `byte_order`, written
// without the library.
std::string StoredBytes(double value, int data_type, int byte_order) {
  std::string bytes;
  // The type of the argument decides how many bytes are stored, so each case below only has to
  // cast to the type its code stands for.
  const auto put = [&](auto sample) {
    bytes.assign(reinterpret_cast<const char*>(&sample), sizeof sample);
  };
  switch (data_type) {
    case 1:
      put(static_cast<std::uint8_t>(value));
      break;
    case 2:
      put(static_cast<std::int16_t>(value));
      break;
    case 3:
      put(static_cast<std::int32_t>(value));
      break;
    case 4:
      put(static_cast<float>(value));
      break;
    case 5:
      put(value);
      break;
    case 12:
      put(static_cast<std::uint16_t>(value));
      break;
    case 13:
      put(static_cast<std::uint32_t>(value));
      break;
    case 14:
      put(static_cast<std::int64_t>(value));
      break;
    case 15:
      put(static_cast<std::uint64_t>(value));
      break;
    default:
      // The failure is recorded but the function goes on and returns an empty string, so the test
      // fails without stopping here.
      ADD_FAILURE() << "no such data type " << data_type;
  }
  // Reversing turns the little-endian bytes of this machine into big-endian ones: 234 as a 16-bit
  // integer is EA 00 in memory and 00 EA in the file.
  if (byte_order == 1) std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

// The stored bytes of a sample as this machine reads the number.
std::string NativeBytes(double value, int data_type) {
  return StoredBytes(value, data_type, 0);  // the tests run on little-endian machines
}

class ImageFileTest : public TempDirTest {
 protected:
  // Writes NAME.img and NAME.hdr for an image of `shape`, samples from
  // `value`, after `offset` bytes of padding.
  template <typename ValueFn>
  std::string WriteImage(const std::string& name, const Shape& shape, const char* interleave,
                         int data_type, int byte_order, int offset, ValueFn value,
                         const std::string& more_header = "") {
    // The padding is not zero, so a reader that ignores the header offset gets wrong numbers
    // instead of plausible zeros.
    std::string data(static_cast<std::size_t>(offset), '\x55');
    const std::string order = interleave;
    // The loops run from the slowest to the fastest axis of the file: band, line, sample for bsq;
    // line, band, sample for bil; line, sample, band for bip.
    for (std::int64_t a = 0; a < (order == "bsq" ? shape.bands : shape.lines); ++a) {
      for (std::int64_t b = 0; b < (order == "bip"   ? shape.samples
                                    : order == "bil" ? shape.bands
                                                     : shape.lines);
           ++b) {
        for (std::int64_t c = 0; c < (order == "bip" ? shape.bands : shape.samples); ++c) {
          const std::int64_t band = order == "bsq" ? a : order == "bil" ? b : c;
          const std::int64_t y = order == "bsq" ? b : a;
          const std::int64_t x = order == "bip" ? b : c;
          data += StoredBytes(value(x, y, band), data_type, byte_order);
        }
      }
    }
    Write(name + ".img", data);
    // The extra header text follows the last newline directly, so it must consist of whole lines,
    // each with its own line end.
    Write(name + ".hdr", "ENVI\nsamples = " + std::to_string(shape.samples) +
                             "\nlines = " + std::to_string(shape.lines) +
                             "\nbands = " + std::to_string(shape.bands) + "\nheader offset = " +
                             std::to_string(offset) + "\nfile type = ENVI Standard\ndata type = " +
                             std::to_string(data_type) + "\ninterleave = " + interleave +
                             "\nbyte order = " + std::to_string(byte_order) + "\n" + more_header);
    return Path(name + ".img");
  }

  // The short form for tests in which the sample type does not matter: float32, little endian, no
  // padding, values from ValueAt.
  std::string WriteImage(const std::string& name, const Shape& shape, const char* interleave,
                         int data_type = 4, int byte_order = 0, int offset = 0) {
    return WriteImage(name, shape, interleave, data_type, byte_order, offset, ValueAt);
  }
};

std::vector<double> ReadDoubles(const Image& image, const ImageWindow& window,
                                SampleOrder order = SampleOrder::kBandLineSample, bool nan = false,
                                std::vector<char>* mask = nullptr) {
  // The count is dereferenced without a check, so the window passed in must have one.
  std::vector<double> values(static_cast<std::size_t>(*window.Count()));
  ImageRequest request;
  request.window = window;
  request.order = order;
  request.missing_as_nan = nan;
  // A plain bool array, because std::vector<bool> packs its flags into bits and has no bool
  // pointer to offer. It starts uninitialised, so the flags mean something only after Read has
  // filled them.
  std::unique_ptr<bool[]> flags(new bool[values.size() + 1]);
  // The buffer size is given in bytes, not in samples. The mask is asked for only when the caller
  // wants it, so reads without one are covered as well.
  const Status read = image.Read(request, values.data(), values.size() * sizeof(double),
                                 mask ? flags.get() : nullptr);
  EXPECT_TRUE(read.ok()) << StatusText(read);
  // Copied into a vector of char, which can be compared with a literal list and printed when it
  // differs.
  if (mask != nullptr) mask->assign(flags.get(), flags.get() + values.size());
  return values;
}

// The window's values in the order asked for, from the formula.
template <typename ValueFn>
std::vector<double> Expected(const ImageWindow& w, SampleOrder order, ValueFn ValueAt) {
  // ValueAt is the parameter here and hides the function of that name above, so an image with its
  // own formula is checked against that formula.
  std::vector<double> values;
  if (order == SampleOrder::kBandLineSample) {
    for (std::int64_t b = 0; b < w.bands; ++b)
      for (std::int64_t y = 0; y < w.height; ++y)
        for (std::int64_t x = 0; x < w.width; ++x)
          values.push_back(ValueAt(w.x0 + x, w.y0 + y, w.band0 + b));
  } else {
    // Here the bands of one pixel lie together. For two pixels and two bands the order is pixel 0
    // band 0, pixel 0 band 1, pixel 1 band 0, pixel 1 band 1; the branch above gives both pixels
    // of band 0 first.
    for (std::int64_t y = 0; y < w.height; ++y)
      for (std::int64_t x = 0; x < w.width; ++x)
        for (std::int64_t b = 0; b < w.bands; ++b)
          values.push_back(ValueAt(w.x0 + x, w.y0 + y, w.band0 + b));
  }
  return values;
}
std::vector<double> Expected(const ImageWindow& w, SampleOrder order) {
  return Expected(w, order, ValueAt);
}

// Every window in both orders and both forms equals the formula.
template <typename ValueFn>
void ExpectWindows(const Image& image, const std::vector<ImageWindow>& windows, int data_type,
                   ValueFn value) {
  for (const ImageWindow& window : windows) {
    SCOPED_TRACE(std::to_string(window.x0) + "," + std::to_string(window.y0) + " " +
                 std::to_string(window.width) + "x" + std::to_string(window.height) + " bands " +
                 std::to_string(window.band0) + "+" + std::to_string(window.bands));
    for (const SampleOrder order : {SampleOrder::kBandLineSample, SampleOrder::kLineSampleBand}) {
      const std::vector<double> want = Expected(window, order, value);
      // Exact comparison is right because the values are whole numbers that the stored type and
      // double both hold without rounding.
      EXPECT_EQ(ReadDoubles(image, window, order), want);
      // The stored form: each sample's bytes as this machine holds the number.
      ImageRequest request;
      request.window = window;
      request.order = order;
      request.form = SampleForm::kStored;
      const std::size_t width = image.ValueBytes(SampleForm::kStored);
      std::string stored(want.size() * width, '\0');
      // A failed ASSERT leaves only this function: the remaining windows are skipped, but the
      // calling test goes on with its next image.
      ASSERT_TRUE(image.Read(request, stored.data(), stored.size()).ok());
      std::string native;
      for (const double sample : want) native += NativeBytes(sample, data_type);
      EXPECT_EQ(stored, native);
    }
  }
}

TEST_F(ImageFileTest, EveryReadOfEveryLayoutGivesTheSamplesWrittenThere) {
  const Shape shape;
  // Numbers the files so that each of the 96 combinations (3 interleaves, 8 types, 2 byte orders,
  // 2 offsets) has its own image and none can pass on another's data.
  int n = 0;
  for (const char* interleave : {"bsq", "bil", "bip"}) {
    for (const int data_type : {1, 2, 4, 5, 12, 13, 14, 15}) {
      for (const int byte_order : {0, 1}) {
        // With 7 bytes of padding, samples wider than a byte start at odd positions in the file,
        // so the reader may not count on alignment.
        for (const int offset : {0, 7}) {
          const std::string trace = std::string(interleave) + " type " + std::to_string(data_type) +
                                    " order " + std::to_string(byte_order) + " offset " +
                                    std::to_string(offset);
          SCOPED_TRACE(trace);
          const std::string path = WriteImage("i" + std::to_string(n++), shape, interleave,
                                              data_type, byte_order, offset);
          Image image;
          ASSERT_TRUE(image.Open(path.c_str()).ok());
          // The braces hold x0, y0, width, height, band0 and bands: {4, 0, 1, 4, 1, 2} is the last
          // column over all four lines in bands 1 and 2. Together the windows touch the edges, the
          // interior, and single and several bands.
          const std::vector<ImageWindow> windows = {
              image.Whole(),      image.Pixel(3, 2),  image.Band(1),
              image.Line(3),      {1, 1, 3, 2, 0, 3}, {4, 0, 1, 4, 1, 2},
              {0, 3, 5, 1, 2, 1}, {2, 1, 2, 3, 1, 1}, {0, 0, 5, 4, 1, 2},
          };
          ExpectWindows(image, windows, data_type, ValueAt);
        }
      }
    }
  }
}

// Lines of 12000 bytes: a pixel's samples, and a narrow window's rows, lie
// too far apart for one read, and are read one run at a time.
TEST_F(ImageFileTest, RunsTooFarApartAreReadOneByOne) {
  // ValueAt would repeat itself on lines this long; here x has four digits to itself. The largest
  // value, 30021499, is beyond the whole numbers float32 holds exactly, so the image is written as
  // type 5, double.
  const auto value = [](std::int64_t x, std::int64_t y, std::int64_t band) {
    return static_cast<double>(band * 10000000 + y * 10000 + x);
  };
  for (const char* interleave : {"bsq", "bil", "bip"}) {
    SCOPED_TRACE(interleave);
    // At 8 bytes a sample, the four bands of a pixel lie 36000 bytes apart in bsq and 12000 in
    // bil, but side by side in bip. The same windows therefore take different paths through the
    // reader in each interleave.
    const std::string path = WriteImage(interleave, {1500, 3, 4}, interleave, 5, 1, 3, value);
    Image image;
    ASSERT_TRUE(image.Open(path.c_str()).ok());
    ExpectWindows(
        image, {image.Pixel(1234, 2), image.Band(2), {100, 0, 3, 3, 1, 2}, {7, 1, 1400, 2, 0, 4}},
        5, value);
  }
}

// 6.4 MB: a whole read takes more than one read of at most 4 MiB.
TEST_F(ImageFileTest, LargeReadsAreSplitAtRowBoundaries) {
  const auto value = [](std::int64_t x, std::int64_t y, std::int64_t band) {
    return static_cast<double>(band * 10000000 + y * 10000 + x);
  };
  for (const char* interleave : {"bil", "bip"}) {
    SCOPED_TRACE(interleave);
    // The read limit falls inside a row: 4 MiB is 524.288 rows of 8000 bytes in bil and 262.144
    // lines of 16000 bytes in bip. Splitting at the limit itself would cut a row in two.
    const std::string path = WriteImage(interleave, {1000, 400, 2}, interleave, 5, 0, 0, value);
    Image image;
    ASSERT_TRUE(image.Open(path.c_str()).ok());
    EXPECT_EQ(ReadDoubles(image, image.Whole()),
              Expected(image.Whole(), SampleOrder::kBandLineSample, value));
    // One band out of two leaves gaps between the wanted samples, so this checks the large read
    // with data to be skipped as well.
    EXPECT_EQ(ReadDoubles(image, image.Band(1), SampleOrder::kLineSampleBand),
              Expected(image.Band(1), SampleOrder::kLineSampleBand, value));
  }
}

TEST_F(ImageFileTest, MissingSamplesAreTheIgnoreValueNanAndBadBands) {
  // Band 1 is bad; -9999 marks missing samples; NaN is missing in any case.
  const auto value = [](std::int64_t x, std::int64_t y, std::int64_t band) {
    // The first pixel holds the ignore value in all bands, while the NaN appears only in band 2 of
    // the second pixel. That leaves band 0 of the second pixel as the one valid sample.
    if (x == 0 && y == 0) return -9999.0;
    if (x == 1 && y == 0 && band == 2) return std::nan("");
    return ValueAt(x, y, band);
  };
  for (const char* interleave : {"bsq", "bip"}) {
    SCOPED_TRACE(interleave);
    const std::string path = WriteImage(interleave, {2, 1, 3}, interleave, 4, 0, 0, value,
                                        "data ignore value = -9999\nbbl = {1, 0, 1}\n");
    Image image;
    ASSERT_TRUE(image.Open(path.c_str()).ok());
    std::vector<char> mask;
    const std::vector<double> plain = ReadDoubles(image, image.Whole());
    EXPECT_EQ(plain[0], -9999.0);  // raw values unless asked
    const std::vector<double> values =
        ReadDoubles(image, image.Whole(), SampleOrder::kBandLineSample, true, &mask);
    // (band, x): band 0: x0 missing; band 1 all; band 2: both.
    EXPECT_EQ(mask, (std::vector<char>{1, 0, 1, 1, 1, 1}));
    // A missing sample becomes NaN whichever rule marks it: index 0 holds the ignore value, index
    // 2 the ignore value in a bad band, and index 5 was NaN in the file.
    EXPECT_TRUE(std::isnan(values[0]) && std::isnan(values[2]) && std::isnan(values[5]));
    EXPECT_EQ(values[1], 1.0);
  }
}

TEST_F(ImageFileTest, TheIgnoreValueIsComparedInTheStoredType) {
  // -1.23e34 as float32 samples hold it.
  const auto value = [](std::int64_t x, std::int64_t, std::int64_t) {
    // float32 cannot hold -1.23e34 exactly, so the sample widened to double differs from the
    // number parsed from the header. Compared as doubles the two would not match and the sample
    // would pass as valid.
    return x == 0 ? static_cast<double>(static_cast<float>(-1.23e34)) : 1.0;
  };
  const std::string path =
      WriteImage("f", {2, 1, 1}, "bsq", 4, 0, 0, value, "data ignore value = -1.23e34\n");
  Image image;
  ASSERT_TRUE(image.Open(path.c_str()).ok());
  std::vector<char> mask;
  // Only the mask matters here. It is filled even though missing samples are not replaced by NaN.
  ReadDoubles(image, image.Whole(), SampleOrder::kBandLineSample, false, &mask);
  EXPECT_EQ(mask, (std::vector<char>{1, 0}));
}

TEST_F(ImageFileTest, RefusalsCarryTheirReason) {
  WriteImage("good", {2, 2, 2}, "bil");
  const std::string image_header = ReadFileBytes(Path("good.hdr"));
  // The good image is 8 samples of 4 bytes; dropping the last byte leaves 31 of 32, the smallest
  // shortage there can be.
  std::string short_data = ReadFileBytes(Path("good.img"));
  short_data.pop_back();
  Write("short.img", short_data);
  Write("short.hdr", image_header);
  Write("nodata.hdr", image_header);
  // 24 bytes are 3 samples by 2 lines by 4 bytes, a single band, although the header below says
  // two.
  Write("lib.sli", std::string(24, '\0'));
  Write("lib.hdr",
        "ENVI\nsamples = 3\nlines = 2\nbands = 2\ndata type = 4\n"
        "file type = ENVI Spectral Library\n");
  // The size is right for the header, so the unknown interleave is the only ground for refusing
  // this image.
  Write("odd.img", std::string(32, '\0'));
  Write("odd.hdr", "ENVI\nsamples = 2\nlines = 2\nbands = 2\ndata type = 4\ninterleave = bsl\n");
  Write("cplx.img", std::string(64, '\0'));
  Write("cplx.hdr", "ENVI\nsamples = 2\nlines = 2\nbands = 2\ndata type = 6\ninterleave = bsq\n");
  Write("analyze.img", std::string(8, '\0'));
  // The explicit length 4 keeps the two NUL bytes; without it the string would end at the first of
  // them.
  Write("analyze.hdr", std::string("\x5c\x01\0\0", 4));
  Write("text.img", std::string(8, '\0'));
  Write("text.hdr", "not ENVI\nsamples = 2\n");
  Write("fifo.hdr", image_header);
  // Opening a FIFO for reading normally waits for a writer, and none comes here. Its header is
  // valid, so it has to be refused for its file type, or the test would hang.
  ASSERT_EQ(mkfifo(Path("fifo.img").c_str(), 0600), 0);
  const struct {
    std::string path;
    Reason reason;
    // The same header path appears twice below: by default it is refused for being a header, and
    // with the first option set the search goes on and fails for want of a data file.
    ImageOpenOptions options;
  } cases[] = {
      {Path("absent.img"), Reason::kNoDataFile, {}},
      {Path("short.img"), Reason::kShortData, {}},
      {Path("nodata.img"), Reason::kNoDataFile, {}},
      {Path("nodata.hdr"), Reason::kIsHeader, {}},
      {Path("nodata.hdr"), Reason::kNoDataFile, {true, false}},
      {Path("lib.sli"), Reason::kIsLibrary, {}},
      {Path("odd.img"), Reason::kUnsupportedData, {}},
      {Path("cplx.img"), Reason::kUnsupportedData, {}},
      {Path("text.img"), Reason::kNotEnvi, {}},
      {Path("analyze.img"), Reason::kNotText, {}},
      {Path("fifo.img"), Reason::kNotRegularFile, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Image image;
    const Status opened = image.Open(c.path.c_str(), c.options);
    // Compared as text so that a failure prints the reasons in words. The std::string on one side
    // makes this a comparison of contents, not of pointers.
    EXPECT_EQ(ReasonText(opened.reason), std::string(ReasonText(c.reason)));
  }
  Image odd;
  // The table has already checked the status, so it is ignored here; problem() tells which part of
  // the layout was at fault, also after a failed Open.
  odd.Open(Path("odd.img").c_str());
  EXPECT_EQ(odd.problem(), LayoutProblem::kInterleave);
  // A library as the one-band image it is stored as, whatever "bands" says.
  Image library;
  ImageOpenOptions as_image;
  as_image.library_as_image = true;
  ASSERT_TRUE(library.Open(Path("lib.sli").c_str(), as_image).ok());
  EXPECT_EQ(library.layout().bands, 1);
  // A header's path finds its data file when asked.
  Image by_header;
  ImageOpenOptions from_header;
  from_header.header_finds_data = true;
  ASSERT_TRUE(by_header.Open(Path("good.hdr").c_str(), from_header).ok());
  EXPECT_EQ(by_header.data_path(), Path("good.img"));
}

TEST_F(ImageFileTest, WindowsOutsideTheImageAndWrongBuffersAreRefused) {
  const std::string path = WriteImage("w", {5, 4, 3}, "bip");
  Image image;
  ASSERT_TRUE(image.Open(path.c_str()).ok());
  std::vector<double> buffer(64);
  // Most of these miss by a single step: {4, 0, 2, 1, 0, 1} wants columns 4 and 5 of an image
  // whose last is 4, and {0, 0, 1, 1, 2, 2} wants bands 2 and 3 of three. The last has a negative
  // width.
  const ImageWindow outside[] = {
      image.Pixel(5, 0),  image.Pixel(0, 4),  image.Pixel(-1, 0),
      image.Band(3),      image.Band(-1),     image.Line(4),
      {4, 0, 2, 1, 0, 1}, {0, 0, 1, 1, 2, 2}, {0, 0, -1, 1, 0, 1},
  };
  for (const ImageWindow& window : outside) {
    ImageRequest request;
    request.window = window;
    // 8 bytes would be the wrong size for several of these windows too, so this also fixes the
    // order of the checks: the window is judged before the buffer.
    EXPECT_EQ(image.Read(request, buffer.data(), 8).reason, Reason::kOutsideImage);
  }
  ImageRequest pixel;
  pixel.window = image.Pixel(0, 0);
  // One pixel of three bands takes 24 bytes as doubles. A buffer of 8 is refused, not filled in
  // part.
  EXPECT_EQ(image.Read(pixel, buffer.data(), 8).reason, Reason::kSizeMismatch);
  pixel.form = SampleForm::kStored;
  pixel.missing_as_nan = true;
  // 12 bytes are exactly three stored float32 samples, so the size is right and the refusal comes
  // from asking for stored bytes and NaN replacement together.
  EXPECT_EQ(image.Read(pixel, buffer.data(), 12).reason, Reason::kBadRequest);
  // An empty window reads nothing and succeeds.
  ImageRequest empty;
  // The window starts just past the last column, line and band, which is allowed because its
  // extents are zero. The null buffer is accepted as there is nothing to write.
  empty.window = {5, 4, 0, 0, 3, 0};
  EXPECT_TRUE(image.Read(empty, nullptr, 0).ok());
}

TEST_F(ImageFileTest, ReadsFromSeveralThreadsAtOnceGiveEachTheirOwnWindow) {
  const Shape shape{40, 30, 6};
  for (const char* interleave : {"bsq", "bip"}) {
    SCOPED_TRACE(interleave);
    Image image;
    ASSERT_TRUE(image.Open(WriteImage(interleave, shape, interleave).c_str()).ok());
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so the counters need no lock, and the one expectation
    // is made on the main thread after all have finished.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
      // The index is captured by value because the loop changes it while the threads run. The
      // image is shared by reference: using one open Image from all threads is the point of the
      // test.
      threads.emplace_back([&, t] {
        for (int round = 0; round < 50; ++round) {
          // The remainders keep each window inside the 40 x 30 x 6 image: x0 is at most 29, y0 at
          // most 19 and the first band at most 2, with 10 columns, 10 lines and 3 bands to follow.
          const ImageWindow window{(t * 3 + round) % 30, (t + round) % 20, 10, 10, t % 3, 3};
          std::vector<double> values(300);
          ImageRequest request;
          request.window = window;
          if (!image.Read(request, values.data(), values.size() * 8).ok() ||
              values != Expected(window, SampleOrder::kBandLineSample)) {
            ++wrong[static_cast<std::size_t>(t)];
          }
        }
      });
    }
    // All threads must be joined before the counters are read and before the image and the vectors
    // they refer to go away; destroying a running std::thread ends the program.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
  }
}

TEST_F(ImageFileTest, AVirtualPathIsReadThroughGdal) {
  const std::string path = WriteImage("v", {5, 4, 3}, "bil", 2, 1, 3);
  // /vsimem is GDAL's in-memory file system. The operating system cannot open such a path, so a
  // correct result shows that the read went through GDAL.
  test::WriteVsi("/vsimem/image_test/v.img", ReadFileBytes(path));
  test::WriteVsi("/vsimem/image_test/v.hdr", ReadFileBytes(Path("v.hdr")));
  Image image;
  ASSERT_TRUE(image.Open("/vsimem/image_test/v.img").ok());
  // The empty braces stand for a zero SampleOrder. Which order that is does not matter, as the
  // samples of a single pixel come in band order either way.
  EXPECT_EQ(ReadDoubles(image, image.Pixel(2, 3)), Expected(image.Pixel(2, 3), {}));
  // In-memory files last as long as the process, so they are removed lest a later test find them.
  VSIRmdirRecursive("/vsimem/image_test");
}

// How many positioned reads a window costs: rows that join the one before
// share its read (within the read limit, far above these sizes).
std::size_t ReadCount(const CubeLayout& layout, const ImageWindow& window) {
  WindowRows rows(layout, window, false);
  WindowRow row;
  // A row that does not join the one before starts a new read, so counting those rows counts the
  // reads.
  std::size_t reads = 0;
  while (rows.Next(row)) reads += row.joins_previous ? 0 : 1;
  return reads;
}

TEST(WindowRows, ContiguousRunsAreReadTogether) {
  // Lines of 2000 float32 samples (8000 bytes), 50 lines, 20 bands.
  const auto cube = [](Interleave interleave, std::int64_t samples = 2000) {
    CubeLayout layout;
    layout.samples = samples;
    layout.lines = 50;
    layout.bands = 20;
    layout.interleave = interleave;
    // The layout's width is the size of a sample in bytes, not an extent: 2000 samples of 4 bytes
    // make the 8000-byte line.
    layout.width = 4;
    return layout;
  };
  // The gap between runs decides the count. One band of bip leaves 76 bytes between samples, which
  // are read over. A bsq window 1200 samples wide leaves 3200 bytes per line and is still one
  // read; one 30 samples wide leaves 7880 and takes a read per line. A pixel in bil shows the
  // same: its bands are 8000 bytes apart with 2000 samples to a line, but 400 with 100.
  const struct {
    Interleave interleave;
    ImageWindow window;
    std::size_t reads;
    std::int64_t samples = 2000;
  } cases[] = {
      {Interleave::kBsq, {0, 0, 2000, 50, 0, 20}, 1},  // the whole cube
      {Interleave::kBil, {0, 0, 2000, 50, 0, 20}, 1},
      {Interleave::kBip, {0, 0, 2000, 50, 0, 20}, 1},
      {Interleave::kBsq, {0, 0, 2000, 50, 3, 1}, 1},    // one band
      {Interleave::kBil, {0, 0, 2000, 50, 3, 1}, 50},   // one run per line
      {Interleave::kBip, {0, 0, 2000, 50, 3, 1}, 1},    // the bands between are read over
      {Interleave::kBip, {10, 0, 5, 50, 3, 1}, 50},     // a narrow window: one per line
      {Interleave::kBip, {7, 9, 1, 1, 0, 20}, 1},       // one pixel
      {Interleave::kBsq, {7, 9, 1, 1, 0, 20}, 20},      // one pixel: one sample per band
      {Interleave::kBil, {7, 9, 1, 1, 0, 20}, 20},      // bands a line of 8000 bytes apart
      {Interleave::kBil, {7, 9, 1, 1, 0, 20}, 1, 100},  // bands a page at most apart
      {Interleave::kBil, {0, 9, 2000, 1, 0, 20}, 1},    // one line
      {Interleave::kBsq, {10, 0, 1200, 50, 0, 1}, 1},   // wide: the gaps are read over
      {Interleave::kBsq, {10, 0, 30, 50, 0, 1}, 50},    // narrow: one read per line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.interleave)) + ": " +
                 std::to_string(c.window.x0) + "+" + std::to_string(c.window.width) + " band " +
                 std::to_string(c.window.band0) + " of " + std::to_string(c.samples));
    EXPECT_EQ(ReadCount(cube(c.interleave, c.samples), c.window), c.reads);
  }
}

}  // namespace
}  // namespace varnholt
