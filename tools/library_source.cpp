#include "library_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "header/header_text.h"
#include "header_file.h"
#include "platform/read_only_file.h"
#include "spectral/sample_conversion.h"
#include "tool_error.h"

namespace varnholt::tool {
namespace {

std::vector<double> NumberList(const HeaderScan& scan, std::string_view normalised_key) {
  std::vector<double> numbers;
  if (const ScannedEntry* entry = scan.Find(normalised_key)) {
    for (const std::string& item : ListItems(entry->value)) numbers.push_back(ParseReal(item));
  }
  return numbers;
}

// The entries the record does not hold, read with the header's own key
// rules; the last entry of a key wins, as it does for the record.
void TakeOtherEntries(const HeaderScan& scan, LibrarySource& source) {
  for (const ScannedEntry& entry : scan.entries) {
    if (entry.row != nullptr && entry.row->test_text == "reflectance_scale_factor") {
      source.scale_factor = source.info.reflectance_scale_factor;
    }
  }
  if (const ScannedEntry* offset = scan.Find("header_offset")) {
    source.header_offset = ParseInteger(offset->value);
  }
  source.data_ignore_value = RealValue(scan, "data_ignore_value");
  source.fwhm = NumberList(scan, "fwhm");
  source.bbl = NumberList(scan, "bbl");
}

// Texts of a Latin-1 header as UTF-8, so that a library made of several
// sources is written in one encoding.
void DecodeTexts(const HeaderScan& scan, ST_ImageHeaderInfo& info) {
  for (std::string& name : info.spectra_names) name = scan.Decoded(name);
  info.wavelength_units = scan.Decoded(info.wavelength_units);
  info.description = scan.Decoded(info.description);
}

}  // namespace

std::vector<double> LibrarySource::Wavelengths() const {
  if (info.wavelength.size() != static_cast<std::size_t>(std::max(info.samples, 0))) return {};
  return info.wavelength;
}

LibrarySource OpenLibrarySource(const std::string& path) {
  const HeaderFile header = OpenHeader(path, HeaderUse::kSpectra);
  LibrarySource source;
  source.path = path;
  source.header_path = header.header_path;
  source.info = header.info;
  TakeOtherEntries(header.scan, source);
  DecodeTexts(header.scan, source.info);

  const ST_ImageHeaderInfo& info = source.info;
  if (info.bands > 1) {
    throw Failure(path + " is an image of " + std::to_string(info.bands) +
                  " bands, not a spectral library");
  }
  const std::int32_t width = SampleWidth(info.data_type);
  if (width == 0) {
    throw Failure(path + " holds samples of data type " + std::to_string(info.data_type) +
                  ", which cannot be converted");
  }
  if (info.samples <= 0 || info.lines < 0 || source.header_offset < 0) {
    throw Failure("the header of " + path + " gives " + std::to_string(info.samples) +
                  " samples, " + std::to_string(info.lines) + " spectra and header offset " +
                  std::to_string(source.header_offset));
  }
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) throw Failure("cannot read " + path + ": " + error.message());
  const auto spectrum_bytes = static_cast<std::uint64_t>(info.samples) * width;
  const auto offset = static_cast<std::uint64_t>(source.header_offset);
  const std::uint64_t available = size > offset ? size - offset : 0;
  if (available / spectrum_bytes < static_cast<std::uint64_t>(info.lines)) {
    throw Failure(path + " holds " + std::to_string(available / spectrum_bytes) +
                  " whole spectra; its header promises " + std::to_string(info.lines));
  }
  return source;
}
std::vector<unsigned char> ReadRawSpectra(const LibrarySource& source,
                                          const std::vector<std::int32_t>& indexes) {
  const std::size_t spectrum_bytes =
      static_cast<std::size_t>(source.info.samples) * SampleWidth(source.info.data_type);
  std::vector<unsigned char> raw(indexes.size() * spectrum_bytes);
  ReadOnlyFile file;
  if (!file.Open(source.path.c_str())) {
    throw Failure("cannot read " + source.path + ": " + std::strerror(errno));
  }
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    const std::int64_t offset =
        source.header_offset + static_cast<std::int64_t>(indexes[i]) * spectrum_bytes;
    if (!file.Seek(offset) ||
        file.Read(raw.data() + i * spectrum_bytes, spectrum_bytes) != spectrum_bytes) {
      throw Failure("cannot read spectrum " + std::to_string(indexes[i]) + " of " + source.path);
    }
  }
  return raw;
}

}  // namespace varnholt::tool
