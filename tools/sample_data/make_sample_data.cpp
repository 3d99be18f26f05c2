// Writes the bundled sample data into a directory (examples/data/ in the
// source tree): a spectral library of twelve analytic spectra in both byte
// orders, and a tiny three-band image with its header. The output depends on
// nothing but this program, so running it again reproduces the files byte
// for byte.
//
//   varnholt_make_sample_data examples/data

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "spectra_shapes.h"

namespace varnholt::sample {
namespace {

enum class ByteOrder { kLittle = 0, kBig = 1 };

void AppendBytes(std::string& out, std::uint64_t bits, int width, ByteOrder order) {
  for (int i = 0; i < width; ++i) {
    const int shift = 8 * (order == ByteOrder::kLittle ? i : width - 1 - i);
    out.push_back(static_cast<char>((bits >> shift) & 0xFF));
  }
}

void AppendFloat32(std::string& out, float value, ByteOrder order) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  AppendBytes(out, bits, 4, order);
}

void AppendInt16(std::string& out, std::int16_t value, ByteOrder order) {
  AppendBytes(out, static_cast<std::uint16_t>(value), 2, order);
}

// Reflectance kept to four decimals, so that the last bits of the maths
// library's exp() cannot change the files.
float StoredReflectance(double reflectance) {
  const double clamped = std::fmin(1.0, std::fmax(0.0, reflectance));
  return static_cast<float>(std::round(clamped * 10000.0) / 10000.0);
}

// A brace list in the layout ENVI itself writes: the opening line ends in
// "{", then the items, `per_line` to a line, each line but the last ending in
// a comma, the last one in "}".
std::string BraceList(const std::string& key, const std::vector<std::string>& items,
                      std::size_t per_line) {
  std::string text = key + " = {\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    text += " " + items[i];
    const bool last = i + 1 == items.size();
    text += last ? "}\n" : ((i % per_line == per_line - 1) ? ",\n" : ",");
  }
  return text;
}

std::string WavelengthText(double nanometres) {
  std::ostringstream text;
  text << nanometres;
  return text.str();
}

std::string LibraryHeader(ByteOrder order) {
  const std::vector<double> wavelengths = SampleWavelengths();
  std::vector<std::string> names;
  for (const SampleSpectrum& spectrum : SampleSpectra()) names.push_back(spectrum.name);
  std::vector<std::string> wavelength_items;
  for (double nm : wavelengths) wavelength_items.push_back(WavelengthText(nm));

  std::string text = "ENVI\n";
  text +=
      "description = {\n  Varnholt sample spectral library: twelve analytic reflectance spectra"
      " of vegetation, minerals, water, soil and snow}\n";
  text += "samples = " + std::to_string(wavelengths.size()) + "\n";
  text += "lines   = " + std::to_string(names.size()) + "\n";
  text += "bands   = 1\n";
  text += "header offset = 0\n";
  text += "file type = ENVI Spectral Library\n";
  text += "data type = 4\n";
  text += "interleave = bsq\n";
  text += "sensor type = Unknown\n";
  text += "byte order = " + std::to_string(static_cast<int>(order)) + "\n";
  text += "wavelength units = Nanometers\n";
  text += "reflectance scale factor = 1.000000\n";
  text += "z plot range = {0.00, 1.00}\n";
  text += "z plot titles = {Wavelength, Reflectance}\n";
  text += BraceList("spectra names", names, 4);
  text += BraceList("wavelength", wavelength_items, 10);
  return text;
}

std::string LibraryData(ByteOrder order) {
  const std::vector<double> wavelengths = SampleWavelengths();
  std::string data;
  for (const SampleSpectrum& spectrum : SampleSpectra()) {
    for (double nm : wavelengths)
      AppendFloat32(data, StoredReflectance(spectrum.reflectance(nm)), order);
  }
  return data;
}

// The scene: 4 x 3 pixels whose cover goes from soil (left) to grass (right),
// with water along the bottom line, seen in three bands.
constexpr int kSceneSamples = 4;
constexpr int kSceneLines = 3;
constexpr double kSceneBands[] = {650.0, 550.0, 830.0};

double SceneReflectance(int sample, int line, double nm) {
  const auto& spectra = SampleSpectra();
  const auto find = [&](const char* name) {
    for (const SampleSpectrum& spectrum : spectra) {
      if (spectrum.name == name) return spectrum.reflectance(nm);
    }
    return 0.0;
  };
  if (line == kSceneLines - 1) return find(sample < 2 ? "Clear water" : "Turbid water");
  const double grass = sample / double(kSceneSamples - 1);
  return grass * find("Green grass") + (1.0 - grass) * find("Dry soil");
}

std::string SceneHeader() {
  std::string text = "ENVI\n";
  text +=
      "description = {\n  Varnholt sample scene: 4 x 3 pixels of soil, grass and water"
      " in red, green and near-infrared}\n";
  text += "samples = 4\n";
  text += "lines   = 3\n";
  text += "bands   = 3\n";
  text += "header offset = 0\n";
  text += "file type = ENVI Standard\n";
  text += "data type = 2\n";
  text += "interleave = bsq\n";
  text += "sensor type = Unknown\n";
  text += "byte order = 0\n";
  text +=
      "map info = {UTM, 1.000, 1.000, 500000.000, 5800000.000, 30.000, 30.000, 33, North, WGS-84,"
      " units=Meters}\n";
  text += "default bands = {3, 2, 1}\n";
  text += "wavelength units = Micrometers\n";
  text += "band names = {\n Band 1, Band 2, Band 3}\n";
  text += "wavelength = {\n 0.650, 0.550, 0.830}\n";
  text += "data ignore value = -9999\n";
  return text;
}

std::string SceneData() {
  std::string data;
  for (double nm : kSceneBands) {  // band sequential: one whole band after another
    for (int line = 0; line < kSceneLines; ++line) {
      for (int sample = 0; sample < kSceneSamples; ++sample) {
        const double reflectance = StoredReflectance(SceneReflectance(sample, line, nm));
        AppendInt16(data, static_cast<std::int16_t>(std::lround(reflectance * 10000.0)),
                    ByteOrder::kLittle);
      }
    }
  }
  return data;
}

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::cerr << "make_sample_data: cannot write " << path.string() << "\n";
  return static_cast<bool>(out);
}

}  // namespace
}  // namespace varnholt::sample

int main(int argc, char** argv) {
  using namespace varnholt::sample;
  if (argc != 2) {
    std::cerr << "usage: varnholt_make_sample_data DIRECTORY\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  const bool ok = WriteFile(dir / "surfaces.hdr", LibraryHeader(ByteOrder::kLittle)) &&
                  WriteFile(dir / "surfaces.sli", LibraryData(ByteOrder::kLittle)) &&
                  WriteFile(dir / "surfaces_be.hdr", LibraryHeader(ByteOrder::kBig)) &&
                  WriteFile(dir / "surfaces_be.sli", LibraryData(ByteOrder::kBig)) &&
                  WriteFile(dir / "scene.hdr", SceneHeader()) &&
                  WriteFile(dir / "scene.img", SceneData());
  return ok ? 0 : 1;
}
