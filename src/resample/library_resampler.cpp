/*
 * Resamples a spectral library with a ready matrix: spectra are read in batches, converted to
 * double and weighed into one array that holds the output of all spectra. In that array NaN marks
 * a value that could not be made; once the last batch is in, the marks are counted and replaced by
 * the ignore value. Only then are the header fields filled in and everything handed to
 * WriteLibrary, so a failed read returns before the writer is called.
 */
#include "resample/library_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "spectral/library_data.h"
#include "spectral/missing_samples.h"
#include "spectral/sample_conversion.h"

namespace varnholt {
namespace {

constexpr std::int32_t kBatch = 1024;  // spectra read and resampled at once

std::string Sanitised(std::string text, const char* refused) {
  for (char& c : text) {
    if (std::strchr(refused, c) != nullptr || c == '\n' || c == '\r' || c == '\0') c = '_';
  }
  return text;
}

}  // namespace

std::string AsListItem(std::string text) {
  // Characters are replaced before the blanks are trimmed, so " a,b " becomes "a_b", while a line
  // break at an edge stays as '_'.
  text = Sanitised(std::move(text), ",{}");
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

LibraryResampleResult ResampleLibrary(const std::string& input, const BandHeader& header,
                                      const ResampleMatrix& matrix, const std::string& output,
                                      const LibraryResampleOptions& options) {
  LibraryResampleResult result;
  const LibraryLayout layout = LayoutOf(header.info, header.header_offset);
  LibraryData data;
  if (const Status status = data.Open(input.c_str(), layout); !status) {
    result.write.status = status;
    result.write.path = input;
    result.read_failed = true;
    return result;
  }
  const std::size_t n = matrix.SourceCount();
  const std::size_t m = matrix.TargetCount();
  const auto spectra = static_cast<std::size_t>(layout.spectra);
  LibraryContents contents;
  contents.samples = static_cast<std::int32_t>(m);
  contents.values.resize(spectra * m);
  const MissingSamples is_missing(header.data_ignore_value, header.info.data_type);
  std::vector<unsigned char> raw;
  std::vector<double> values;
  // 2500 spectra make batches of 1024, 1024 and 452. No position is passed to ReadNext, so the
  // batches have to be taken in order.
  for (std::size_t first = 0; first < spectra; first += kBatch) {
    const auto count = static_cast<std::int32_t>(std::min<std::size_t>(kBatch, spectra - first));
    // Sized by the matrix's source count, which must therefore equal the samples per spectrum of
    // the library.
    raw.resize(static_cast<std::size_t>(count) * n * static_cast<std::size_t>(layout.sample_bytes));
    values.resize(static_cast<std::size_t>(count) * n);
    if (const Status status = data.ReadNext(count, raw.data(), raw.size()); !status) {
      result.write.status = status;
      result.write.path = input;
      result.read_failed = true;
      return result;
    }
    ConvertSamples(raw.data(), header.info.data_type, header.info.byte_order, values.size(),
                   values.data());
    matrix.Apply(values.data(), static_cast<std::size_t>(count), contents.values.data() + first * m,
                 is_missing);
  }

  const double ignore = header.data_ignore_value.value_or(-1e34);
  for (double& v : contents.values) {
    if (std::isnan(v)) {
      v = ignore;
      ++result.missing_values;
    }
  }
  // Bands the matrix cannot make are missing in every spectrum. With 2 such bands and 100 spectra,
  // 200 of 215 missing values are structural and 15 sparse; the min keeps the unsigned difference
  // from wrapping.
  const std::size_t structural =
      (matrix.notes().outside_source + matrix.notes().little_response) * spectra;
  result.sparse_missing = result.missing_values - std::min(result.missing_values, structural);
  if (result.missing_values > 0 || header.data_ignore_value) contents.data_ignore_value = ignore;
  for (std::size_t s = 0; s < spectra; ++s) {
    contents.names.push_back(s < header.info.spectra_names.size() ? header.info.spectra_names[s]
                                                                  : "");
  }
  contents.data_type = options.data_type.value_or(header.info.data_type == 5 ? 5 : 4);
  contents.byte_order = 0;
  contents.wavelengths = matrix.Centres();
  contents.fwhm = matrix.Fwhm();
  contents.wavelength_units = options.units.empty() ? UnitName(matrix.TargetUnit()) : options.units;
  if (options.band_names.size() == m) {
    for (const std::string& name : options.band_names)
      contents.band_names.push_back(AsListItem(name));
  }
  // The values are not rescaled here, so a factor that matters has to travel with them.
  if (header.info.reflectance_scale_factor != 0 && header.info.reflectance_scale_factor != 1) {
    contents.reflectance_scale_factor = header.info.reflectance_scale_factor;
  }
  // Commas may stay, as this is one braced text and not a list; a '}' would end it early.
  contents.description =
      Sanitised("resampled by varnholt from " + input + " to the bands of " + options.target, "}");
  result.spectra = spectra;
  result.data_type = contents.data_type;
  result.write = WriteLibrary(output, contents, {options.force});
  return result;
}

}  // namespace varnholt
