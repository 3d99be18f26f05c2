/*
 * Reads from an ENVI header what resampling needs and converts it into the source or target bands
 * of a resampling. ReadBandHeader reads the header twice: once for the typed record, once for
 * entries such as "fwhm" and "bbl" that the record leaves out. SourceOf and TargetOfHeader work on
 * the resulting BandHeader alone, while TargetOfLibrary also reads the data file, taking its
 * spectra as response functions. File errors come back as a Status; a header that reads but does
 * not suit is explained in `problem`.
 */
#include "resample/band_header.h"

#include <algorithm>
#include <memory>

#include "header/header_text.h"
#include "header/locator.h"
#include "header/reader.h"
#include "platform/quiet_gdal.h"
#include "platform/text_stream.h"
#include "spectral/library_data.h"
#include "spectral/sample_conversion.h"

namespace varnholt {
namespace {

// Yields one number per list item, so callers can compare the count with the number of bands.
std::vector<double> RealList(std::string_view cleaned) {
  std::vector<double> values;
  ForEachListItem(cleaned, [&](std::string_view item) { values.push_back(ParseReal(item)); });
  return values;
}

// The unmanaged entries of the header at `header_path`.
Status ReadBandEntries(const std::string& header_path, BandHeader& header) {
  Status opened;
  const std::unique_ptr<TextStream> text = TextStream::Open(header_path, opened);
  if (text == nullptr) return opened;
  HeaderEntryReader entries(text->stream());
  std::string first_line;
  // The first line is not an entry and has to be consumed before Next is called.
  entries.ReadFirstLine(first_line);
  HeaderEntry entry;
  while (entries.Next(entry, HeaderEntryReader::Keep::kUnmanagedLines)) {
    // Managed keys are already in the record that ReadLocatedHeader filled.
    if (entry.managed_key != nullptr) continue;
    const std::string key = NormaliseKey(entry.OpeningLine());
    const std::string_view value = CleanHeaderValueView(EntryValue(entry.text));
    if (key == "map_info" || key == "coordinate_system_string") {
      // Kept as raw lines rather than as the cleaned value, so that they can be appended unchanged
      // to another header.
      std::string lines;
      for (std::size_t i = 0; i < entry.LineCount(); ++i) {
        lines.append(entry.Line(i));
        lines.push_back('\n');
      }
      header.carried_entries.push_back(std::move(lines));
    } else if (key == "fwhm") {
      header.fwhm = RealList(value);
    } else if (key == "data_units") {
      header.data_units = std::string(value);
    } else if (key == "bbl") {
      header.bbl = RealList(value);
    } else if (key == "data_ignore_value") {
      const std::string trimmed(TrimSpacesView(value));
      std::size_t used = 0;
      const double number = ParseRealPrefix(trimmed, &used);
      // The whole text must be a number: for "-9999 m" the parse stops early and the value is
      // dropped. The reset also clears a number from an earlier entry of the same key, so that the
      // last entry decides.
      if (!trimmed.empty() && used == trimmed.size()) {
        header.data_ignore_value = number;
      } else {
        header.data_ignore_value.reset();
      }
    }
  }
  // The loop ends the same way at the end of the text and on a read error; this status tells them
  // apart.
  return text->EndStatus();
}

}  // namespace

bool BandHeader::IsLibrary() const {
  // A band count of zero or less counts as a library too, so SpectrumLength then comes from the
  // samples.
  return info.bands <= 1;
}

std::int32_t BandHeader::SpectrumLength() const {
  return IsLibrary() ? info.samples : info.bands;
}

Status ReadBandHeader(const std::string& path, BandHeader& header) {
  QuietGdalErrors quiet;
  LocateOptions locate;
  locate.also_whole_name = true;
  const LocatedHeader located = LocateHeader(path.c_str(), locate);
  if (!located.status.ok()) return located.status;
  // Filled locally and moved out at the end, so a failure leaves the caller's header as it was.
  BandHeader read;
  read.header_path = located.path;
  HeaderExtras extras;
  if (const Status status = ReadLocatedHeader(located.path, path.c_str(), read.info, &extras);
      !status) {
    return status;
  }
  read.header_offset = extras.header_offset.value_or(0);
  if (const Status status = ReadBandEntries(located.path, read); !status) return status;
  header = std::move(read);
  return Status::Ok();
}

bool SourceOf(const BandHeader& header, SourceBands& source, std::string& problem) {
  // A negative size is clamped to zero before the unsigned cast, which would otherwise make it a
  // huge length.
  const auto length = static_cast<std::size_t>(std::max(header.SpectrumLength(), 0));
  if (length == 0 || header.info.wavelength.size() != length) {
    problem = "its header gives " + std::to_string(header.info.wavelength.size()) +
              " wavelengths for " + std::to_string(length) + " bands";
    return false;
  }
  SourceBands result;
  result.wavelengths = header.info.wavelength;
  result.units = header.info.wavelength_units;
  // Widths that do not pair up with the bands one to one are ignored, and the source then counts
  // as having none. The same goes for "bbl" below.
  if (header.fwhm.size() == length) {
    result.fwhm_wavelengths = result.wavelengths;
    result.fwhm = header.fwhm;
  }
  if (header.bbl.size() == length) {
    // The sense is reversed: a "bbl" of {1, 0, 1} gives bad = {false, true, false}.
    for (double flag : header.bbl) result.bad.push_back(flag == 0);
  }
  source = std::move(result);
  return true;
}

bool TargetOfHeader(const BandHeader& header, TargetBands& target, std::string& problem) {
  if (header.info.wavelength.empty()) {
    problem = "its header gives no wavelengths";
    return false;
  }
  TargetBands result;
  result.centres = header.info.wavelength;
  // Left empty when the counts differ, which tells later steps to use the band spacing.
  if (header.fwhm.size() == result.centres.size()) result.fwhm = header.fwhm;
  result.units = header.info.wavelength_units;
  target = std::move(result);
  return true;
}

// Callers must look at `problem` as well as the status: an image, missing wavelengths or a library
// without spectra all return Ok with `problem` set.
Status TargetOfLibrary(const std::string& path, TargetBands& target, std::string& problem) {
  BandHeader header;
  if (const Status status = ReadBandHeader(path, header); !status) return status;
  const auto samples = static_cast<std::size_t>(std::max(header.info.samples, 0));
  if (!header.IsLibrary()) {
    problem = "it is an image of " + std::to_string(header.info.bands) +
              " bands, not a library of response functions";
    return Status::Ok();
  }
  if (samples == 0 || header.info.wavelength.size() != samples) {
    problem = "its header gives " + std::to_string(header.info.wavelength.size()) +
              " wavelengths for " + std::to_string(samples) + " samples";
    return Status::Ok();
  }
  const LibraryLayout layout = LayoutOf(header.info, header.header_offset);
  LibraryData data;
  if (const Status status = data.Open(path.c_str(), layout); !status) return status;
  // The buffer holds one spectrum. ReadNext moves through the library in stored order, so the loop
  // index also serves to pick the spectrum's name.
  const std::size_t bytes = samples * static_cast<std::size_t>(layout.sample_bytes);
  std::vector<unsigned char> raw(bytes);
  TargetBands result;
  result.units = header.info.wavelength_units;
  result.response_wavelengths = header.info.wavelength;
  for (std::int32_t s = 0; s < layout.spectra; ++s) {
    if (const Status status = data.ReadNext(1, raw.data(), raw.size()); !status) return status;
    std::vector<double> values(samples);
    // The stored type and byte order are resolved here, so the responses are plain doubles
    // whatever the file holds.
    ConvertSamples(raw.data(), header.info.data_type, header.info.byte_order, samples,
                   values.data());
    result.responses.push_back(std::move(values));
    const auto index = static_cast<std::size_t>(s);
    // A spectrum beyond the end of the names list gets a number counted from one: index 2 becomes
    // "band 3".
    result.names.push_back(index < header.info.spectra_names.size()
                               ? header.info.spectra_names[index]
                               : "band " + std::to_string(s + 1));
  }
  if (result.responses.empty()) problem = "it holds no response functions";
  target = std::move(result);
  return Status::Ok();
}

}  // namespace varnholt
