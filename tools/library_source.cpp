#include "library_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "header/header_text.h"
#include "header/locator.h"
#include "platform/read_only_file.h"
#include "platform/text_stream.h"
#include "spectral/sample_conversion.h"
#include "tool_error.h"

namespace varnholt::tool {
namespace {

std::vector<double> NumberList(std::string_view entry_text) {
  std::vector<double> numbers;
  ForEachListItem(CleanHeaderValueView(EntryValue(entry_text)),
                  [&](std::string_view item) { numbers.push_back(ParseReal(item)); });
  return numbers;
}

// The entries the record does not hold, read with the header's own key
// rules; the last entry of a key wins, as it does for the record.
void ReadOtherEntries(LibrarySource& source) {
  const std::unique_ptr<TextStream> text = TextStream::Open(source.header_path);
  if (text == nullptr) {
    throw Failure("cannot read " + source.header_path + ": " + std::strerror(errno));
  }
  HeaderEntryReader entries(text->stream());
  std::string first_line;
  if (!entries.ReadFirstLine(first_line)) throw Failure(source.header_path + " is empty");
  HeaderEntry entry;
  while (entries.Next(entry)) {
    const std::string key = NormaliseKey(entry.OpeningLine());
    const std::string_view value = CleanHeaderValueView(EntryValue(entry.text));
    if (entry.managed_key != nullptr &&
        entry.managed_key->test_text == "reflectance_scale_factor") {
      source.scale_factor = ParseReal(value);
    } else if (key == "header_offset") {
      source.header_offset = ParseInteger(value);
    } else if (key == "data_ignore_value") {
      source.data_ignore_value = ParseReal(value);
    } else if (key == "fwhm") {
      source.fwhm = NumberList(entry.text);
    } else if (key == "bbl") {
      source.bbl = NumberList(entry.text);
    }
  }
  if (text->failed()) throw Failure("cannot read " + source.header_path);
}

}  // namespace

std::vector<double> LibrarySource::Wavelengths() const {
  if (info.wavelength.size() != static_cast<std::size_t>(std::max(info.samples, 0))) return {};
  return info.wavelength;
}

LibrarySource OpenLibrarySource(const std::string& path) {
  LibrarySource source;
  source.path = path;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    throw Failure("cannot read " + path + ": " + std::strerror(errno));
  }
  if (!S_ISREG(status.st_mode)) {
    throw Failure("cannot read " + path + ": " +
                  (S_ISDIR(status.st_mode) ? "is a directory" : "not a regular file"));
  }
  source.header_path = LocateHeaderFile(path.c_str());
  CImageHeaderInfo header;
  if (source.header_path.empty() || !header.ReadImageHeaderInfo(path.c_str())) {
    throw Failure("no header found beside " + path);
  }
  source.info = header.info;
  ReadOtherEntries(source);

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
  const auto spectrum_bytes = static_cast<std::uint64_t>(info.samples) * width;
  const auto available =
      static_cast<std::uint64_t>(status.st_size) > static_cast<std::uint64_t>(source.header_offset)
          ? static_cast<std::uint64_t>(status.st_size) - source.header_offset
          : 0;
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
