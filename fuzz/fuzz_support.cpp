/*
 * Gives fuzz targets files to work on and checks that end the process at the first broken
 * expectation. A target writes its input into a scratch directory, runs the library on it, then
 * compares listings, bytes or records. The check helpers end in Fail through FUZZ_CHECK, which
 * prints the context stored by SetFailureContext. That context is shared by the whole process and
 * stays until replaced, so it must be set before the checks it describes.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

namespace varnholt::fuzz {

namespace fs = std::filesystem;

// create_directory returns false when the name is already a directory, so the loop draws another
// number and a directory left by another process is never shared. Other failures throw.
ScratchDir::ScratchDir() {
  std::random_device random;
  for (;;) {
    dir_ = fs::temp_directory_path() / ("varnholt_fuzz_" + std::to_string(random()));
    if (fs::create_directory(dir_)) break;
  }
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
ScratchDir::~ScratchDir() {
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

// Empties the directory but keeps it, so paths built earlier by Path stay usable.
void ScratchDir::Clear() const {
  for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
}

std::string ScratchDir::Listing() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order; sorting lets two listings be compared as plain
  // strings.
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const std::string& name : names) listing += name + "\n";
  return listing;
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(out.good());
}

// A file that cannot be opened yields an empty string, the same as an empty file.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {
std::string& FailureContext() {
  static std::string context;
  return context;
}
}  // namespace

void SetFailureContext(std::string context) {
  FailureContext() = std::move(context);
}

void Fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  if (!FailureContext().empty())
    std::fprintf(stderr, "--- context:\n%s\n---\n", FailureContext().c_str());
  // abort runs no destructors, so a static ScratchDir leaves its files on disk.
  std::abort();
}

namespace {

bool BlanksOnly(std::string_view text) {
  return text.find_first_not_of(' ') == text.npos;
}

bool Trimmed(std::string_view text) {
  return text.empty() || BlanksOnly(text) || (text.front() != ' ' && text.back() != ' ');
}

bool OnOneLine(std::string_view text) {
  return text.find_first_of("\r\n") == text.npos;
}

void CheckText(std::string_view text) {
  FUZZ_CHECK(Trimmed(text));
  FUZZ_CHECK(OnOneLine(text));
}

void CheckItem(std::string_view item) {
  CheckText(item);
  FUZZ_CHECK(item.find(',') == item.npos);
}

bool SameDoubles(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

}  // namespace

void CheckReadRecord(const ST_ImageHeaderInfo& record, std::string_view header) {
  for (const std::string* text :
       {&record.description, &record.file_type, &record.interleave, &record.wavelength_units}) {
    CheckText(*text);
  }
  for (const auto* list : {&record.band_names, &record.spectra_names, &record.class_names}) {
    for (const std::string& item : *list) CheckItem(item);
  }
  // Each list entry gives one item more than it has commas, and entries
  // begin on lines of their own.
  const auto commas = static_cast<std::size_t>(std::count(header.begin(), header.end(), ','));
  // A CRLF counts as two breaks, which only loosens the limit below.
  const auto breaks = static_cast<std::size_t>(
      std::count_if(header.begin(), header.end(), [](char c) { return c == '\n' || c == '\r'; }));
  const std::size_t items = record.band_names.size() + record.spectra_names.size() +
                            record.class_names.size() + record.wavelength.size() +
                            record.class_lookup.size();
  // For "ENVI", a line break and "band names = {a, b, c}", there are 2 commas and 1 break, so the
  // limit is 4 and the 3 items pass.
  FUZZ_CHECK(items <= commas + breaks + 1);
}

// Comparing bits also makes 0.0 and -0.0 differ, unlike ==.
bool SameRecord(const ST_ImageHeaderInfo& a, const ST_ImageHeaderInfo& b) {
  return a.image_file == b.image_file && a.description == b.description && a.samples == b.samples &&
         a.lines == b.lines && a.bands == b.bands && a.file_type == b.file_type &&
         a.data_type == b.data_type && a.interleave == b.interleave &&
         a.byte_order == b.byte_order && a.classes == b.classes &&
         a.wavelength_units == b.wavelength_units &&
         std::memcmp(&a.reflectance_scale_factor, &b.reflectance_scale_factor, sizeof(double)) ==
             0 &&
         a.band_names == b.band_names && a.spectra_names == b.spectra_names &&
         SameDoubles(a.wavelength, b.wavelength) && a.class_names == b.class_names &&
         a.class_lookup == b.class_lookup;
}

}  // namespace varnholt::fuzz
