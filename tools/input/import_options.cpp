/*
 * Declares make-library's import options and runs the import they describe. RunImport first turns
 * the option texts into a request, with ReadOptionsOf for reading and TargetOf for resampling, so
 * mistakes in usage surface before a spectrum file is imported. It then imports under a progress
 * bar and reports a failure as an exception, but skipped files and differing FWHM as warnings.
 */
#include "input/import_options.h"

#include <CLI/CLI.hpp>

#include "commands/tool_error.h"
#include "input/pending_spectra.h"
#include "output/progress_bar.h"

namespace varnholt::tool {

// Each option is bound to a field by reference, so the options must still exist when the command
// line is parsed. No check is attached here: format and overlap names are judged later, in
// ReadOptionsOf.
void AddImportOptions(CLI::App& command, ImportOptions& options) {
  // All options share this group, which gives them one heading of their own in the help.
  const std::string group = "Import of spectrum files";
  command
      .add_option("--import", options.paths,
                  "Spectrum files of other formats, or folders of them (USGS splib07, ECOSTRESS, "
                  "SVC .sig, PSR .sed)")
      ->group(group);
  command
      .add_option("--format", options.format,
                  "Format of the --import files: usgs, ecostress, svc, psr, or auto (by each "
                  "file's content; the default)")
      ->group(group);
  command
      .add_option("--wavelengths", options.wavelengths,
                  "USGS: the spectrometer's wavelength file, instead of the one matched beside "
                  "the spectra")
      ->group(group);
  command
      .add_option("--fwhm", options.fwhm,
                  "USGS: the spectrometer's bandpass (FWHM) file, instead of the one matched "
                  "beside the spectra")
      ->group(group);
  command
      .add_option("--column", options.column,
                  "SVC and PSR: the column to import instead of reflectance (SVC: reference, "
                  "target; PSR: a heading such as \"Norm. DN (Target)\")")
      ->group(group);
  command
      .add_option("--overlap", options.overlap,
                  "Samples where detectors overlap: keep (all, in file order; the default), "
                  "first, last or mean")
      ->group(group);
  command
      .add_flag("--keep-percent", options.keep_percent,
                "Keep values the files give in percent (default: divided by 100)")
      ->group(group);
  command.add_flag("--recursive", options.recursive, "Read the folders within the folders too")
      ->group(group);
  command
      .add_option("--resample-like", options.resample_like,
                  "Resample the imported spectra to the bands of this image or library")
      ->group(group);
  command
      .add_option("--resample-bands", options.resample_bands,
                  "Resample the imported spectra to the bands of this CSV (wavelength,fwhm)")
      ->group(group);
  command
      .add_option("--resample-srf", options.resample_srf,
                  "Resample the imported spectra to the response functions of this library or CSV")
      ->group(group);
}

namespace {

// Names are parsed and refused before anything is copied; the remaining fields pass through as
// typed, an empty text standing for an option not given.
SpectrumReadOptions ReadOptionsOf(const ImportOptions& options) {
  SpectrumReadOptions read;
  const std::optional<SpectrumFormat> format = ParseFormatName(options.format);
  if (!format) {
    throw UsageError("make-library: --format takes usgs, ecostress, svc, psr or auto, saw " +
                     Quoted(options.format));
  }
  const std::optional<Overlap> overlap = ParseOverlapName(options.overlap);
  if (!overlap) {
    throw UsageError("make-library: --overlap takes keep, first, last or mean, saw " +
                     Quoted(options.overlap));
  }
  read.format = *format;
  read.overlap = *overlap;
  read.column = options.column;
  read.keep_percent = options.keep_percent;
  read.wavelengths_path = options.wavelengths;
  read.fwhm_path = options.fwhm;
  return read;
}

// Gathers every resampling option that was given, so that two or three at once can be told from
// one. None at all is no error and means no resampling.
std::optional<TargetRequest> TargetOf(const ImportOptions& options) {
  std::vector<TargetRequest> given;
  if (!options.resample_like.empty())
    given.push_back({TargetKind::kLike, options.resample_like, "", std::nullopt});
  if (!options.resample_bands.empty())
    given.push_back({TargetKind::kBands, options.resample_bands, "", std::nullopt});
  if (!options.resample_srf.empty())
    given.push_back({TargetKind::kSrf, options.resample_srf, "", std::nullopt});
  if (given.size() > 1) {
    throw UsageError(
        "make-library: give one of --resample-like, --resample-bands and "
        "--resample-srf");
  }
  if (given.empty()) return std::nullopt;
  return given.front();
}

}  // namespace

ImportedSpectra RunImport(const ImportOptions& options) {
  // True when some option differs from its default in ImportOptions, so the two must be kept in
  // step, and a new option needs a term here. An option typed with its default value, such as
  // --format auto, can't be told from one left out.
  const bool any_import_option = options.format != "auto" || !options.wavelengths.empty() ||
                                 !options.fwhm.empty() || !options.column.empty() ||
                                 options.overlap != "keep" || options.keep_percent ||
                                 options.recursive || !options.resample_like.empty() ||
                                 !options.resample_bands.empty() || !options.resample_srf.empty();
  ImportRequest request;
  // The options are parsed even without --import, so a misspelt format is reported as such rather
  // than as an option that needs --import.
  request.read = ReadOptionsOf(options);
  request.resample = TargetOf(options);
  request.paths = options.paths;
  request.recursive = options.recursive;
  // With no paths and no import options the command simply has nothing to import, and an empty
  // result is returned.
  if (options.paths.empty()) {
    if (any_import_option) throw UsageError("make-library: the import options need --import");
    return {};
  }
  ProgressBar bar("importing", false);
  request.progress = bar.Callback();
  ImportedSpectra imported;
  ImportFailure failure;
  const bool done = ImportSpectra(request, imported, failure);
  // The bar is finished before the outcome is looked at, on success and failure alike, so that
  // messages come after it.
  bar.Finish();
  if (!done) throw Failure(failure.Text() + "; nothing was written");
  // A skipped file doesn't stop the import: the spectra of the others are still returned.
  for (const SkippedFile& skipped : imported.skipped) {
    Warn("skipped " + skipped.path + ": " + skipped.why);
  }
  if (imported.fwhm_differs) {
    Warn("the imported spectra differ in their FWHM, or some give none; none is written");
  }
  return imported;
}

}  // namespace varnholt::tool
