/*
 * Opens a spectral library for copying and fetches chosen spectra from it as raw bytes.
 * OpenLibrarySource fills a LibrarySource in steps: the header's record, the entries outside that
 * record, the texts in UTF-8, and last the checks on sizes and data file. ReadRawSpectra then
 * relies on the data type, sample count and header offset left there, so it needs a source that
 * OpenLibrarySource returned.
 */
#include "library_source.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "data_cube.h"
#include "header/header_text.h"
#include "header_file.h"
#include "platform/read_only_file.h"
#include "spectral/library_data.h"
#include "spectral/sample_conversion.h"
#include "commands/tool_error.h"

namespace varnholt::tool {
namespace {

// A header without the key gives an empty list, the same result as a key with an empty list.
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
  // The record's field alone cannot tell a declared factor from a default, so the scan is searched
  // for the entry before the value is taken over. Entries without a managed row have a null `row`.
  for (const ScannedEntry& entry : scan.entries) {
    if (entry.row != nullptr && entry.row->test_text == "reflectance_scale_factor") {
      source.scale_factor = source.info.reflectance_scale_factor;
    }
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

// Clamping at 0 keeps a negative sample count from turning into a huge unsigned size. A header
// with 200 samples but 199 wavelengths gives an empty vector.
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
  // Data type, sizes and header offset as every subcommand reads them.
  const CubeLayout layout = LayoutOf(header);
  if (layout.samples == 0) throw Failure("the header of " + path + " gives 0 samples");
  // The offset is kept in 32 signed bits, so this test must come before the cast below: 2147483647
  // still fits, 2147483648 is refused.
  if (layout.offset > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    throw Failure("the header of " + path + " gives a header offset beyond 2 GiB");
  }
  source.header_offset = static_cast<std::int32_t>(layout.offset);
  // A library cut short is not copied in part.
  DataCube(path, layout).RequireWhole(true);
  return source;
}

// Spectrum `indexes[i]` lands at byte i * spectrum_bytes, in the order asked for; an index given
// twice is read twice. With 3 samples of 4 bytes, the second spectrum starts at byte 12.
std::vector<unsigned char> ReadRawSpectra(const LibrarySource& source,
                                          const std::vector<std::int32_t>& indexes) {
  const std::int32_t width = SampleWidth(source.info.data_type);
  const auto spectrum_bytes = static_cast<std::size_t>(source.info.samples) * width;
  std::vector<unsigned char> raw(indexes.size() * spectrum_bytes);
  ReadOnlyFile file;
  if (const Status opened = file.Open(source.path.c_str()); !opened) {
    throw Failure("cannot read " + source.path + ": " + StatusText(opened));
  }
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    const std::optional<Extent> extent =
        SpectrumExtent(width, source.info.samples, indexes[i], source.header_offset);
    if (!extent || !file.Seek(extent->offset)) {
      throw Failure("cannot read spectrum " + std::to_string(indexes[i]) + " of " + source.path);
    }
    // A short read fails the whole call, so no caller gets a buffer whose tail is still zeros.
    if (file.Read(raw.data() + i * spectrum_bytes, extent->bytes) != extent->bytes) {
      throw Failure("cannot read spectrum " + std::to_string(indexes[i]) + " of " + source.path +
                    ": " + StatusText(file.ShortReadStatus()));
    }
  }
  return raw;
}

}  // namespace varnholt::tool
