/*
 * Gives the tests scratch directories, byte-exact file reading and writing through standard
 * streams or GDAL, record comparison and the corpus files. SetUp makes the directory that Write
 * fills and TearDown removes. ExpectSameValues and SameValues each list the record's fields, so a
 * new field must be added to both ExpectSameValues and ValuesOf.
 */
#include "test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <tuple>

#include <cpl_vsi.h>

namespace varnholt::test {

void TempDirTest::SetUp() {
  // The random suffix keeps runs of the same test at the same time apart.
  std::random_device random;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  // Parameterized tests have slashes in their names, which would make nested directories:
  // "All/Suite_Case/0" becomes "All_Suite_Case_0".
  std::replace(name.begin(), name.end(), '/', '_');
  dir_ = fs::temp_directory_path() / ("varnholt_" + name + "_" + std::to_string(random()));
  fs::create_directories(dir_);
}

void TempDirTest::TearDown() {
  std::error_code ignored;
  // A test may have taken away its directory's permissions; without write access its entries could
  // not be removed.
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(dir_, ignored);
}

std::string TempDirTest::Write(const std::string& name, std::string_view content) const {
  const std::string path = Path(name);
  // The name may contain subdirectories, which an output stream does not create.
  fs::create_directories(fs::path(path).parent_path());
  WriteFileBytes(path, content);
  return path;
}

std::string ReadFileBytes(const std::string& path) {
  // A file that cannot be opened gives an empty string, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

namespace {

// The fields ExpectSameValues compares, as one tuple.
auto ValuesOf(const ST_ImageHeaderInfo& r) {
  // The tuple holds references, so it must not outlive the record.
  return std::tie(r.description, r.samples, r.lines, r.bands, r.file_type, r.data_type,
                  r.interleave, r.byte_order, r.classes, r.wavelength_units,
                  r.reflectance_scale_factor, r.band_names, r.spectra_names, r.wavelength,
                  r.class_names, r.class_lookup);
}

}  // namespace

void ExpectSameValues(const ST_ImageHeaderInfo& got, const ST_ImageHeaderInfo& want) {
  // EXPECT rather than ASSERT, so one run reports every field that differs.
  EXPECT_EQ(got.description, want.description);
  EXPECT_EQ(got.samples, want.samples);
  EXPECT_EQ(got.lines, want.lines);
  EXPECT_EQ(got.bands, want.bands);
  EXPECT_EQ(got.file_type, want.file_type);
  EXPECT_EQ(got.data_type, want.data_type);
  EXPECT_EQ(got.interleave, want.interleave);
  EXPECT_EQ(got.byte_order, want.byte_order);
  EXPECT_EQ(got.classes, want.classes);
  EXPECT_EQ(got.wavelength_units, want.wavelength_units);
  EXPECT_EQ(got.reflectance_scale_factor, want.reflectance_scale_factor);
  EXPECT_EQ(got.band_names, want.band_names);
  EXPECT_EQ(got.spectra_names, want.spectra_names);
  EXPECT_EQ(got.wavelength, want.wavelength);
  EXPECT_EQ(got.class_names, want.class_names);
  EXPECT_EQ(got.class_lookup, want.class_lookup);
}

bool SameValues(const ST_ImageHeaderInfo& a, const ST_ImageHeaderInfo& b) {
  return ValuesOf(a) == ValuesOf(b);
}

void WriteVsi(const std::string& path, const std::string& bytes) {
  VSILFILE* file = VSIFOpenL(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  ASSERT_EQ(VSIFWriteL(bytes.data(), 1, bytes.size(), file), bytes.size()) << path;
  // Buffered data may be written only on closing, so a failure can first show here.
  ASSERT_EQ(VSIFCloseL(file), 0) << path;
}

std::string ReadVsi(const std::string& path) {
  std::string bytes;
  VSILFILE* file = VSIFOpenL(path.c_str(), "rb");
  if (file == nullptr) return "<missing>";
  char chunk[65536];
  // With an item size of 1 the result counts bytes, and a short last chunk adds only what was
  // read.
  for (std::size_t got; (got = VSIFReadL(chunk, 1, sizeof chunk, file)) > 0;)
    bytes.append(chunk, got);
  VSIFCloseL(file);
  return bytes;
}

fs::path CorpusDir() {
  std::error_code ignored;
  if (const char* env = std::getenv("VARNHOLT_CORPUS_DIR"); env != nullptr && *env != '\0') {
    // A variable that is set but names no directory gives an empty path and does not fall back to
    // the default.
    return fs::is_directory(env, ignored) ? fs::path(env) : fs::path();
  }
  const fs::path beside = VARNHOLT_DEFAULT_CORPUS_DIR;
  return fs::is_directory(beside, ignored) ? fs::canonical(beside) : fs::path();
}

std::vector<fs::path> CorpusHeaders() {
  std::vector<fs::path> headers;
  const fs::path dir = CorpusDir();
  if (dir.empty()) return headers;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // The match is case-sensitive, so ".HDR" files are left out.
    if (entry.is_regular_file() && entry.path().extension() == ".hdr")
      headers.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting makes it repeatable.
  std::sort(headers.begin(), headers.end());
  return headers;
}

}  // namespace varnholt::test
