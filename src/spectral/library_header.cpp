// The checks and the header text of a new spectral library.

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "header/header_text.h"
#include "header/line_composer.h"
#include "header/number_forms.h"
#include "header/value_rules.h"
#include "spectral/library_writer.h"
#include "spectral/sample_conversion.h"
#include "spectral/sample_encoding.h"
#include "varnholt/image_header_info.h"

namespace varnholt {
namespace {

bool HoldsAny(std::string_view text, std::string_view characters) {
  return text.find_first_of(characters) != std::string_view::npos;
}

// The reader trims the blanks around a value or list item, so such a text
// would not read back as written.
bool HasEdgeBlanks(std::string_view text) {
  return !text.empty() && (text.front() == ' ' || text.back() == ' ');
}

// A line break or NUL byte would end the header line early; the line
// composer would turn it into a blank instead, which is no better.
constexpr std::string_view kLineBreaks("\r\n\0", 3);

// The status is the same for each refusal; `problem` tells them apart, and the caller adds the
// list, spectrum or sample concerned.
LibraryWriteResult Refused(LibraryProblem problem) {
  LibraryWriteResult result;
  result.status = Status::Fail(Reason::kBadRequest);
  result.problem = problem;
  return result;
}

// `test_text` must name a managed key, as the result of the lookup is dereferenced at once.
void Compose(std::string_view test_text, const ST_ImageHeaderInfo& record,
             std::vector<std::string>& lines) {
  ComposeManagedLines(*FindManagedKey(test_text), record, std::nullopt, lines);
}

}  // namespace

// Goes from sizes to contents, so that later checks can rely on earlier ones: the sample count is
// positive before lists are measured against it, and the totals are known not to overflow before
// they are compared. The first problem found is returned; an empty result means there was none.
LibraryWriteResult CheckLibraryContents(const LibraryContents& contents) {
  const std::size_t spectra = contents.names.size();
  if (spectra == 0 || contents.samples <= 0) return Refused(LibraryProblem::kEmpty);
  // The number of spectra becomes the 32-bit "lines" of the header.
  if (spectra > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return Refused(LibraryProblem::kTooLarge);
  }
  const std::int32_t width = SampleWidth(contents.data_type);
  if (width == 0) return Refused(LibraryProblem::kUnsupportedDataType);
  if (contents.byte_order > 1) return Refused(LibraryProblem::kBadByteOrder);

  const auto samples = static_cast<std::size_t>(contents.samples);
  std::size_t count = 0;
  std::size_t bytes = 0;
  // For 2 spectra of 3 samples at width 4, count is 6 and bytes is 24, so `raw` must hold 24 bytes
  // or `values` 6 numbers.
  if (__builtin_mul_overflow(spectra, samples, &count) ||
      __builtin_mul_overflow(count, static_cast<std::size_t>(width), &bytes)) {
    return Refused(LibraryProblem::kTooLarge);
  }
  const bool raw = !contents.raw.empty();
  // Exactly one of `raw` and `values` may be filled: the two sides are equal both when neither is
  // and when both are.
  if (raw == !contents.values.empty() ||
      (raw ? contents.raw.size() != bytes : contents.values.size() != count)) {
    return Refused(LibraryProblem::kSampleCount);
  }
  const std::pair<const char*, const std::vector<double>*> lists[] = {
      {"wavelength", &contents.wavelengths}, {"fwhm", &contents.fwhm}, {"bbl", &contents.bbl}};
  for (const auto& [name, list] : lists) {
    // An empty list means the key is not given, which is allowed. The problem code is shared by
    // all per-sample lists, so `list` carries the name of the one at fault.
    if (!list->empty() && list->size() != samples) {
      LibraryWriteResult result = Refused(LibraryProblem::kWavelengthCount);
      result.list = name;
      return result;
    }
  }
  if (!contents.band_names.empty() && contents.band_names.size() != samples) {
    LibraryWriteResult result = Refused(LibraryProblem::kWavelengthCount);
    result.list = "band names";
    return result;
  }
  // The rule of every value written into a header as a real.
  for (const auto& [name, list] : lists) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      if (CheckWrittenReal((*list)[i]) != ValueRule::kOk) {
        LibraryWriteResult result = Refused(LibraryProblem::kNotFinite);
        result.list = name;
        result.sample = i;
        return result;
      }
    }
  }
  if (contents.reflectance_scale_factor &&
      CheckWrittenReal(*contents.reflectance_scale_factor) != ValueRule::kOk) {
    LibraryWriteResult result = Refused(LibraryProblem::kNotFinite);
    result.list = "reflectance scale factor";
    return result;
  }

  for (std::size_t i = 0; i < spectra; ++i) {
    const std::string& name = contents.names[i];
    // The names become items of a comma-separated list in braces: "soil, dry" would read back as
    // two names and shift all that follow. An empty name passes.
    if (HoldsAny(name, ",{}") || HoldsAny(name, kLineBreaks) || HasEdgeBlanks(name)) {
      LibraryWriteResult result = Refused(LibraryProblem::kBadName);
      result.spectrum = i;
      return result;
    }
  }
  for (std::size_t i = 0; i < contents.band_names.size(); ++i) {
    const std::string& name = contents.band_names[i];
    if (HoldsAny(name, ",{}") || HoldsAny(name, kLineBreaks) || HasEdgeBlanks(name)) {
      LibraryWriteResult result = Refused(LibraryProblem::kBadBandName);
      // A band name belongs to a sample position, so its index is reported as the sample and not
      // as the spectrum.
      result.sample = i;
      return result;
    }
  }
  // A comma is accepted here, unlike in the names, since the units are a single value and not a
  // list item.
  if (HoldsAny(contents.wavelength_units, "{}") ||
      HoldsAny(contents.wavelength_units, kLineBreaks) ||
      HasEdgeBlanks(contents.wavelength_units)) {
    return Refused(LibraryProblem::kBadUnits);
  }
  // "{" is harmless inside the braces of the description; "}" would end it.
  if (HoldsAny(contents.description, "}") || HoldsAny(contents.description, kLineBreaks)) {
    return Refused(LibraryProblem::kBadDescription);
  }

  if (contents.metadata) {
    // The table needs one row for each spectrum and, in each row, one cell for each key.
    if (contents.metadata->rows.size() != spectra) return Refused(LibraryProblem::kMetadataRows);
    for (const std::vector<std::string>& row : contents.metadata->rows) {
      if (row.size() != contents.metadata->keys.size()) {
        return Refused(LibraryProblem::kMetadataRows);
      }
    }
  }
  // Readers compare the ignore value with samples as the data type holds them, so one that the
  // type cannot hold could not mark the samples it is meant for.
  if (contents.data_ignore_value && !SampleHolds(contents.data_type, *contents.data_ignore_value)) {
    return Refused(LibraryProblem::kIgnoreValueDoesNotFit);
  }
  // Raw samples are already in their stored form, so just `values` needs testing. The flat index
  // is split for the message: with 3 samples, value 7 is sample 1 of spectrum 2.
  if (!raw) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!SampleHolds(contents.data_type, contents.values[i])) {
        LibraryWriteResult result = Refused(LibraryProblem::kValueDoesNotFit);
        result.spectrum = i / samples;
        result.sample = i % samples;
        return result;
      }
    }
  }
  return {};
}

// Expects contents that CheckLibraryContents has accepted, since the cast of the name count and
// the texts placed in lists rely on its checks. The metadata table is not written here.
std::string ComposeLibraryHeader(const LibraryContents& contents) {
  ST_ImageHeaderInfo record;
  record.description = contents.description;
  record.samples = contents.samples;
  // Spectra are the lines of a one-band image, which is how LayoutOf takes them when the library
  // is opened.
  record.lines = static_cast<std::int32_t>(contents.names.size());
  record.bands = 1;
  record.file_type = "ENVI Spectral Library";
  record.data_type = contents.data_type;
  record.interleave = "bsq";
  record.byte_order = contents.byte_order;
  record.wavelength_units = contents.wavelength_units;
  // The record gets 1 when no factor is given, but the line itself is written further down for a
  // given factor alone, so that a reader can tell a declared 1 from none.
  record.reflectance_scale_factor = contents.reflectance_scale_factor.value_or(1.0);

  std::vector<std::string> lines = {"ENVI\n"};
  for (const char* key : {"description", "samples", "lines", "bands"}) Compose(key, record, lines);
  // The samples start at the first byte of the data file.
  lines.push_back("header offset = " + DecimalForm(0) + "\n");
  for (const char* key : {"file_type", "data_type", "interleave", "byte_order"}) {
    Compose(key, record, lines);
  }
  if (!record.wavelength_units.empty()) Compose("wavelength_units", record, lines);
  if (contents.reflectance_scale_factor) Compose("reflectance_scale_factor", record, lines);
  // Lists braced whatever their length: readers take a lone unbraced value
  // for a text, not for a list of one.
  ComposeTextListLines(FindManagedKey("band_names")->written_key, contents.band_names, lines);
  ComposeNumberListLines(FindManagedKey("wavelength")->written_key, contents.wavelengths, lines);
  ComposeTextListLines(FindManagedKey("spectra_names")->written_key, contents.names, lines);
  // The ignore value, fwhm and bbl have no field in the record, so their lines are made directly
  // from the contents.
  if (contents.data_ignore_value) {
    lines.push_back("data ignore value = " + GeneralForm(*contents.data_ignore_value) + "\n");
  }
  ComposeNumberListLines("fwhm", contents.fwhm, lines);
  ComposeNumberListLines("bbl", contents.bbl, lines);

  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

}  // namespace varnholt
