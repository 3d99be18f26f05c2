#ifndef VARNHOLT_BENCH_BENCH_SUPPORT_H
#define VARNHOLT_BENCH_BENCH_SUPPORT_H

// Generated ENVI files for the benchmarks, each pair in a directory of its
// own below one scratch directory that lives for the whole run.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varnholt::bench {

namespace fs = std::filesystem;

// The run's scratch directory, removed when the program ends.
const fs::path& ScratchDir();

void WriteFileBytes(const fs::path& path, std::string_view bytes);
std::string ReadFileBytes(const fs::path& path);

// An image header of the kind instruments write: one sample, one line and
// `bands` float32 bands, with band names, wavelength and fwhm lists and a map
// info line.
std::string ImageHeaderText(int bands);

// A spectral library header: `spectra` float32 spectra of `samples` values,
// with spectra names and a wavelength list.
std::string LibraryHeaderText(int samples, int spectra);

// A data file and its header, written once per distinct argument and kept for
// the run. Returns the data file's path.
const std::string& ImageFile(int bands);
const std::string& LibraryFile(int samples, int spectra);

// The same data file, linked into a directory of its own beside a header
// that differs only in calling it "ENVI Standard": GDAL's ENVI driver
// declines files typed "ENVI Spectral Library".
const std::string& LibraryFileForGdal(int samples, int spectra);

// The name ReadSpecData finds the library's spectrum `index` by.
std::string SpectrumName(int index);

}  // namespace varnholt::bench

#endif  // VARNHOLT_BENCH_BENCH_SUPPORT_H
