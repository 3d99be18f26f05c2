/*
 * Generates ENVI header and data pairs on disk, so that a benchmark can ask for a file by its
 * dimensions and get back a path to open. The header text functions build strings, WritePair
 * stores one beside a zero-filled data file, and the file functions keep each path in a static
 * map, so a repeated request writes nothing. Returned references stay valid as the maps grow,
 * because std::map does not move its elements. No lock guards the maps, so calls must not overlap
 * between threads.
 */
#include "bench_support.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <utility>

namespace varnholt::bench {
namespace {

class Scratch {
 public:
  Scratch() {
    std::random_device random;
    // create_directory returns false for a directory that already exists, so a name taken by
    // another run draws a new number. Errors such as a missing permission throw instead and end
    // the loop.
    do {
      path_ = fs::temp_directory_path() / ("varnholt_bench_" + std::to_string(random()));
    } while (!fs::create_directory(path_));
  }
  ~Scratch() {
    // With an error_code, remove_all reports a file system error there instead of throwing out of
    // the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// ENVI writers break long brace lists into lines of a few items each.
template <typename ItemFn>
std::string BraceList(int count, ItemFn&& item) {
  std::string text = "{\n ";
  for (int i = 0; i < count; ++i) {
    text += item(i);
    // The break follows indexes 7, 15 and so on: ten items give a line of eight and a line of two.
    // The last item gets no separator, and a count of zero gives empty braces.
    if (i + 1 < count) text += (i % 8 == 7) ? ",\n " : ", ";
  }
  return text + "}\n";
}

std::string Fixed(double value, int digits) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
  return buffer;
}

// Writes `header` beside a data file of `data_bytes` zero bytes, in a
// directory of its own, and returns the data file's path.
std::string WritePair(const std::string& stem, const std::string& extension,
                      const std::string& header, std::size_t data_bytes) {
  const fs::path dir = ScratchDir() / stem;
  fs::create_directories(dir);
  WriteFileBytes(dir / (stem + ".hdr"), header);
  const fs::path data = dir / (stem + extension);
  WriteFileBytes(data, std::string(data_bytes, '\0'));
  return data.string();
}

}  // namespace

const fs::path& ScratchDir() {
  static const Scratch scratch;
  return scratch.path();
}

void WriteFileBytes(const fs::path& path, std::string_view bytes) {
  // An existing file is truncated in place, so every hard link to it sees the new bytes.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, which callers cannot tell from an empty
// file.
std::string ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ImageHeaderText(int bands) {
  const std::string count = std::to_string(bands);
  std::string text = "ENVI\n";
  text += "description = {\n  Generated scene with " + count + " bands}\n";
  text += "samples = 1\nlines = 1\nbands = " + count + "\n";
  text += "header offset = 0\nfile type = ENVI Standard\ndata type = 4\n";
  text += "interleave = bsq\nsensor type = Unknown\nbyte order = 0\n";
  text +=
      "map info = {UTM, 1.000, 1.000, 500000.000, 4000000.000, 3.0000000000e+01, "
      "3.0000000000e+01, 33, North, WGS-84, units=Meters}\n";
  text += "wavelength units = Nanometers\n";
  text += "band names = " + BraceList(bands, [](int i) { return "Band " + std::to_string(i + 1); });
  // Six decimals keep neighbouring bands distinct: bands 1 and 2 are written as 400.000000 and
  // 400.010000.
  text += "wavelength = " + BraceList(bands, [](int i) { return Fixed(400.0 + 0.01 * i, 6); });
  text += "fwhm = " + BraceList(bands, [](int) { return Fixed(0.01, 6); });
  return text;
}

std::string LibraryHeaderText(int samples, int spectra) {
  std::string text = "ENVI\n";
  text += "description = {\n  Generated spectral library}\n";
  text += "samples = " + std::to_string(samples) + "\n";
  text += "lines   = " + std::to_string(spectra) + "\n";
  text += "bands   = 1\nheader offset = 0\nfile type = ENVI Spectral Library\n";
  text += "data type = 4\ninterleave = bsq\nbyte order = 0\n";
  text += "wavelength units = Micrometers\nreflectance scale factor = 1.000000\n";
  // The list lengths must follow the dimensions above: one name per line and one wavelength per
  // sample.
  text += "spectra names = " + BraceList(spectra, SpectrumName);
  text += "wavelength = " + BraceList(samples, [](int i) { return Fixed(0.35 + 0.001 * i, 6); });
  return text;
}

const std::string& ImageFile(int bands) {
  static std::map<int, std::string> files;
  auto found = files.find(bands);
  if (found == files.end()) {
    const std::string stem = "image_" + std::to_string(bands);
    // One sample and one line of 4-byte floats make 4 bytes per band, so 10 bands need a data file
    // of 40 bytes.
    found = files
                .emplace(bands, WritePair(stem, ".img", ImageHeaderText(bands),
                                          static_cast<std::size_t>(bands) * 4))
                .first;
  }
  return found->second;
}

const std::string& LibraryFile(int samples, int spectra) {
  static std::map<std::pair<int, int>, std::string> files;
  const std::pair<int, int> key(samples, spectra);
  auto found = files.find(key);
  if (found == files.end()) {
    const std::string stem = "library_" + std::to_string(samples) + "x" + std::to_string(spectra);
    // The cast comes first so that the whole product is computed in size_t; 2000 samples by 2000
    // spectra give 16,000,000 bytes.
    found = files
                .emplace(key, WritePair(stem, ".sli", LibraryHeaderText(samples, spectra),
                                        static_cast<std::size_t>(samples) * spectra * 4))
                .first;
  }
  return found->second;
}

const std::string& LibraryFileForGdal(int samples, int spectra) {
  static std::map<std::pair<int, int>, std::string> files;
  const std::pair<int, int> key(samples, spectra);
  auto found = files.find(key);
  if (found == files.end()) {
    // Going through LibraryFile makes sure that the data file exists before it is linked.
    const fs::path library = LibraryFile(samples, spectra);
    const fs::path dir = ScratchDir() / (library.stem().string() + "_gdal");
    fs::create_directories(dir);
    const fs::path data = dir / library.filename();
    // The link avoids a second copy of the data and needs both names on one file system, which the
    // shared scratch directory provides. It throws if the target exists, so the map lookup must
    // come first.
    fs::create_hard_link(library, data);
    std::string header = LibraryHeaderText(samples, spectra);
    const std::string type = "ENVI Spectral Library";
    // The type string must match what LibraryHeaderText writes; if it were not found, replace
    // would throw out_of_range.
    header.replace(header.find(type), type.size(), "ENVI Standard");
    WriteFileBytes(fs::path(data).replace_extension(".hdr"), header);
    found = files.emplace(key, data.string()).first;
  }
  return found->second;
}

// Names count from 1, so index 0 is "Spectrum 1". LibraryHeaderText fills its list from here too,
// which keeps lookups by name in step with the header.
std::string SpectrumName(int index) {
  return "Spectrum " + std::to_string(index + 1);
}

}  // namespace varnholt::bench
