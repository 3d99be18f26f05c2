#ifndef VARNHOLT_TESTS_TEST_SUPPORT_H
#define VARNHOLT_TESTS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "varnholt/image_header_info.h"

namespace varnholt::test {

namespace fs = std::filesystem;

// Whether the tests run under AddressSanitizer, whose allocator makes a few
// large cases too slow to run whole.
#if defined(__SANITIZE_ADDRESS__)
#define VARNHOLT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNHOLT_TEST_ASAN 1
#endif
#endif
#if defined(VARNHOLT_TEST_ASAN)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// A fresh, empty directory per test, removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes `content` byte for byte to `name` inside the test's directory and
  // returns the file's path.
  std::string Write(const std::string& name, std::string_view content) const;
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view content);
// Every value of the record but image_file, compared field by field so that
// a failure names the field.
void ExpectSameValues(const ST_ImageHeaderInfo& got, const ST_ImageHeaderInfo& want);
// The same as one answer, for a forked child that cannot report through gtest.
bool SameValues(const ST_ImageHeaderInfo& a, const ST_ImageHeaderInfo& b);

// The same through GDAL's virtual file systems (/vsimem/, /vsizip/, /vsis3/, ...);
// ReadVsi gives "<missing>" for a file GDAL cannot open.
void WriteVsi(const std::string& path, const std::string& bytes);
std::string ReadVsi(const std::string& path);

// The corpus of real ENVI files: $VARNHOLT_CORPUS_DIR, else ../shared/corpus
// beside the checkout. Empty when neither exists.
fs::path CorpusDir();
// Every .hdr file of the corpus, sorted.
std::vector<fs::path> CorpusHeaders();

}  // namespace varnholt::test

// Skips the current test with a message when the corpus is absent.
#define VARNHOLT_REQUIRE_CORPUS()                                                                  \
  do {                                                                                             \
    if (::varnholt::test::CorpusDir().empty())                                                     \
      GTEST_SKIP() << "corpus not found: set VARNHOLT_CORPUS_DIR or place it at ../shared/corpus"; \
  } while (0)

#endif  // VARNHOLT_TESTS_TEST_SUPPORT_H
