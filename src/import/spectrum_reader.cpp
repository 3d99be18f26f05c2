/*
 * Reads one file into one spectrum, deciding on the way whether it is read, skipped or failed.
 * SpectrumReader::Read loads the text, settles the format and hands the text to that format's
 * parser. USGS files take a longer path, since their wavelengths lie in other files and have to be
 * matched by axes_. A reader can serve many files, as in ImportSpectra; ReadSpectrumFile makes one
 * for a single file.
 */
#include "import/spectrum_reader.h"

#include "import/usgs_ascii.h"
#include "platform/read_only_file.h"

namespace varnholt {

SpectrumReader::SpectrumReader(const SpectrumReadOptions& options) : options_(options) {
  // Done once, before any Read, so that the matching of each USGS spectrum can take the given
  // paths into account.
  axes_.Give(options.wavelengths_path, options.fwhm_path);
}

bool ParseSpectrumText(std::string_view text, const std::string& path, SpectrumFormat format,
                       const SpectrumReadOptions& options, SpectrumFile& spectrum,
                       ImportFailure& failure) {
  switch (format) {
    case SpectrumFormat::kUsgs:
      return ParseUsgsSpectrum(text, path, spectrum, failure);
    case SpectrumFormat::kEcostress:
      return ParseEcostressSpectrum(text, path, options, spectrum, failure);
    case SpectrumFormat::kSvc:
      return ParseSvcSpectrum(text, path, options, spectrum, failure);
    case SpectrumFormat::kPsr:
      return ParsePsrSpectrum(text, path, options, spectrum, failure);
    // Recognition is the caller's task: here kAuto is an error, reported below.
    case SpectrumFormat::kAuto:
      break;
  }
  failure.status = Status::Fail(Reason::kBadRequest);
  failure.path = path;
  failure.problem = "no format given";
  return false;
}

// `skipped` is filled only with kSkipped and `failure` only with kFailed. A skipped file leaves
// `spectrum` as it came in.
ReadOutcome SpectrumReader::Read(const std::string& path, bool named, SpectrumFile& spectrum,
                                 ImportFailure& failure, std::string& skipped) {
  failure = {};
  skipped.clear();
  std::string text;
  if (const Status status = ReadWholeFile(path, text, kMaxSpectrumFileBytes); !status) {
    failure.status = status;
    failure.path = path;
    // kBadRequest is taken to mean that the size limit was passed. For other reasons `problem`
    // stays empty and ImportFailure::Text uses the status text.
    if (status.reason == Reason::kBadRequest) failure.problem = "larger than any spectrum file";
    return ReadOutcome::kFailed;
  }
  SpectrumFormat format = options_.format;
  // With a format given, nothing is tested for recognition, so a stray file in a folder goes to
  // the parser and can fail where it would otherwise be skipped.
  if (format == SpectrumFormat::kAuto) {
    const std::optional<SpectrumFormat> recognised = RecogniseFormat(text);
    if (!recognised) {
      if (!named) {
        skipped = "not a spectrum file of a known format";
        return ReadOutcome::kSkipped;
      }
      failure.status = Status::Fail(Reason::kUnknownFormat);
      failure.path = path;
      failure.problem =
          "not a spectrum file of a known format (USGS, ECOSTRESS, SVC, PSR); name one with "
          "--format";
      return ReadOutcome::kFailed;
    }
    format = *recognised;
  }
  if (format != SpectrumFormat::kUsgs) {
    return ParseSpectrumText(text, path, format, options_, spectrum, failure)
               ? ReadOutcome::kRead
               : ReadOutcome::kFailed;
  }

  UsgsRecord record;
  if (!ParseUsgsRecord(text, path, record, failure)) return ReadOutcome::kFailed;
  // Skipped even when named, as these files hold an axis and no spectrum of their own.
  if (record.kind == UsgsKind::kWavelengths || record.kind == UsgsKind::kBandpass) {
    skipped =
        std::string(record.kind == UsgsKind::kWavelengths ? "the wavelengths" : "the bandpass") +
        " of " + (record.code.empty() ? std::string("a spectrometer") : record.code) +
        " spectra, not a spectrum";
    return ReadOutcome::kSkipped;
  }
  if (record.kind == UsgsKind::kErrorBars && !named) {
    skipped = "error bars, not a spectrum (name the file to import them as a spectrum)";
    return ReadOutcome::kSkipped;
  }
  // Comes after the kinds above, so that files to be skipped do not fail over a column option.
  if (!options_.column.empty()) {
    failure.status = Status::Fail(Reason::kBadRequest);
    failure.path = path;
    failure.problem = "a USGS file has one column of values; --column is for SVC and PSR files";
    return ReadOutcome::kFailed;
  }
  // Copied first, because the next line moves the record away and Match still needs the code.
  const std::string code = record.code;
  UsgsSpectrum(std::move(record), path, spectrum);
  // Must come before ResolveOverlap, which finds the runs in the wavelengths that are filled in
  // here.
  if (!axes_.Match(path, code, spectrum, failure)) return ReadOutcome::kFailed;
  ResolveOverlap(spectrum, options_.overlap);
  return ReadOutcome::kRead;
}

bool ReadSpectrumFile(const std::string& path, const SpectrumReadOptions& options,
                      SpectrumFile& spectrum, ImportFailure& failure) {
  SpectrumReader reader(options);
  std::string skipped;
  // Passing true treats the file as named, so error bars are read as a spectrum.
  switch (reader.Read(path, true, spectrum, failure, skipped)) {
    case ReadOutcome::kRead:
      return true;
    // A caller with a single file has no list of skipped ones, so the reason for skipping becomes
    // the problem of a failure.
    case ReadOutcome::kSkipped:
      failure.status = Status::Fail(Reason::kUnknownFormat);
      failure.path = path;
      failure.problem = skipped;
      return false;
    case ReadOutcome::kFailed:
      break;
  }
  return false;
}

}  // namespace varnholt
