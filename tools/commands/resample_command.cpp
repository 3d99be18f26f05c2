// varnholt resample INPUT OUTPUT (--like X | --bands CSV | --srf LIB) ...
// Resamples the spectra of a library, or every pixel of an image, to another
// sensor's bands through the library's resampling matrix; a library is
// written through the library writer, an image through the core's streaming
// image resampler.

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "commands/commands.h"
#include "commands/tool_error.h"
#include "header/envi_codes.h"
#include "input/pending_spectra.h"
#include "output/number_text.h"
#include "output/output_file.h"
#include "output/progress_bar.h"
#include "resample/image_resampler.h"
#include "resample/library_resampler.h"
#include "resample/resample_matrix.h"
#include "resample/target_source.h"
#include "spectral/library_writer.h"

namespace varnholt::tool {
namespace {

// Resamples a spectral library or a whole image to the bands of another sensor. RunResample loads
// the source and the target bands, builds one ResampleMatrix from them, and reports its notes.
// Only then does it branch on the input's header: images go through ResampleImageFile, libraries
// through ResampleLibrary, and both use the same matrix. Failures are thrown as Failure or
// UsageError, while warnings and the summary are held back by --quiet.
struct ResampleCommandOptions {
  std::string input;
  std::string output;
  std::string like;
  std::string bands;
  std::string srf;
  std::string units;
  std::optional<double> fwhm;
  std::string source_fwhm;
  bool no_source_fwhm = false;
  std::optional<std::int32_t> data_type;
  std::string interleave;
  unsigned threads = 0;
  bool quiet = false;
  bool force = false;
};

// The reason a file failed, or what it lacks, as one message.
void Require(const Status& status, const std::string& problem, const std::string& path,
             const std::string& role) {
  // The status comes first: it tells of a file that could not be read, while a problem tells of
  // one that was read but lacks something. When neither is set the function simply returns.
  if (!status) throw Failure("cannot read " + role + " " + path + ": " + StatusText(status));
  if (!problem.empty()) throw Failure(role + " " + path + ": " + problem);
}

// At most one of the three targets is set, because the options exclude each other on the command
// line; the order of the tests therefore decides nothing there. An option given as an empty string
// counts as absent and can lead to the error at the end.
TargetRequest RequestOf(const ResampleCommandOptions& options) {
  TargetRequest request;
  if (!options.like.empty()) {
    request.kind = TargetKind::kLike;
    request.path = options.like;
  } else if (!options.bands.empty()) {
    request.kind = TargetKind::kBands;
    request.path = options.bands;
  } else if (!options.srf.empty()) {
    request.kind = TargetKind::kSrf;
    request.path = options.srf;
  } else {
    throw UsageError("give the target bands: --like HEADER, --bands CSV or --srf LIBRARY");
  }
  request.units = options.units;
  request.fwhm = options.fwhm;
  return request;
}

void SayNotes(const ResampleMatrix& matrix, bool quiet) {
  if (quiet) return;
  const ResampleMatrix::Notes& notes = matrix.notes();
  if (notes.fwhm_from_spacing) {
    Warn(
        "the target gives no FWHM: each band's width is the distance between its neighbours "
        "(give --fwhm to choose one)");
  }
  if (notes.source_wider) {
    Warn(
        "some source bands are wider than the target bands they fall in: those target bands "
        "are used as they are");
  }
  // The two causes are counted separately and added for the headline: 3 bands outside the source
  // and 2 with little response give "5 of 50 target bands are missing".
  const std::size_t missing = notes.outside_source + notes.little_response;
  if (missing > 0) {
    Warn(std::to_string(missing) + " of " + std::to_string(matrix.TargetCount()) +
         " target bands are missing: " + std::to_string(notes.outside_source) +
         " lie outside the source's wavelengths, " + std::to_string(notes.little_response) +
         " have under half their response on good source bands");
  }
}

// Called only for a failed write, and it throws on every path. The two refusals with advice of
// their own are tested first, then an interrupted replacement, because only the last message may
// claim that nothing was changed.
void Explain(const LibraryWriteResult& result, const std::string& out) {
  if (result.problem == LibraryProblem::kExists) {
    throw Failure(result.path + " exists; pass --force to replace it");
  }
  if (result.problem == LibraryProblem::kPathIsHeader) {
    throw Failure(out +
                  " would be its own header; give the library another extension, such as "
                  ".sli");
  }
  if (result.interrupted) {
    throw Failure("cannot write " + result.path + ": " + StatusText(result.status) +
                  "; the replacement of " + out + " was interrupted after its first file");
  }
  // The result may name no particular file, in which case the output path stands in for it.
  throw Failure("cannot write " + (result.path.empty() ? out : result.path) + ": " +
                StatusText(result.status) + "; nothing was changed");
}

void ResampleImageFile(const ResampleCommandOptions& options, const BandHeader& header,
                       const ResampleMatrix& matrix, const TargetBands& target,
                       const std::string& target_path) {
  ImageResampleOptions image;
  // Without --data-type, float64 input stays float64 and every other type is stored as float32,
  // since resampled values are weighted sums and seldom whole.
  image.data_type = options.data_type.value_or(header.info.data_type == 5 ? 5 : 4);
  // Left unset when the option is absent, so that the input's interleave is kept.
  if (!options.interleave.empty()) image.interleave = InterleaveOf(options.interleave, 0);
  // Zero stands for no --threads and asks for as many threads as the machine reports.
  image.threads = options.threads > 0 ? options.threads : std::thread::hardware_concurrency();
  image.force = options.force;
  // Missing pixels need a value in the output even when the input's header names none, hence the
  // fallback.
  image.ignore_value = header.data_ignore_value.value_or(-1e34);
  image.band_names = target.names;
  ProgressBar bar("resampling", options.quiet);
  // The callback belongs to the bar, so the bar is declared first and stays in scope for the whole
  // run.
  image.progress = bar.Callback();
  const ImageResampleResult result =
      ResampleImage(options.input, header, matrix, options.output, image);
  // Finished before the result is looked at, so that an error or the summary does not land on the
  // bar's line.
  bar.Finish();
  if (!result.ok()) {
    if (result.status.reason == Reason::kBadRequest) {
      throw Failure("cannot resample " + options.input + ": " + result.problem);
    }
    if (result.status.reason == Reason::kAlreadyExists) {
      throw Failure(result.path + " exists; pass --force to replace it");
    }
    // The failing path decides the verb: if it is the input, the reading failed, otherwise the
    // writing did.
    throw Failure("cannot " + std::string(result.path == options.input ? "read " : "write ") +
                  result.path + ": " + StatusText(result.status));
  }
  if (!options.quiet) {
    std::cout << "wrote " << options.output << " and " << LibraryHeaderPath(options.output) << ": "
              << header.info.samples << " x " << header.info.lines << " pixels of "
              << matrix.TargetCount() << " bands (from " << target_path << "), data type "
              << DataTypeText(image.data_type) << "\n";
  }
}

void RunResample(const ResampleCommandOptions& options) {
  // Checked before any input is loaded, because the result is a data file with a header beside it
  // and so needs a real file name.
  RequireFileOutput(options.output, "resample");
  const TargetRequest request = RequestOf(options);
  BandHeader header;
  SourceBands source;
  std::string problem;
  // Require takes the problem by reference, which makes the order in which the arguments are
  // evaluated harmless: it looks at the text only after LoadSource has filled it. Taken by value,
  // it could be copied while still empty.
  Require(LoadSource(options.input, options.source_fwhm, header, source, problem), problem,
          options.input, "input");
  TargetBands target;
  // The same string can be used again because Require has thrown if the source left anything in
  // it.
  Require(LoadTarget(request, target, problem), problem, request.path, "target");

  ResampleOptions resample;
  resample.use_source_fwhm = !options.no_source_fwhm;
  ResampleMatrix matrix;
  if (!ResampleMatrix::Build(source, target, resample, matrix, problem)) {
    // Band widths can be derived from the distance between neighbours, but a single band has none.
    // A target of one centre without a width thus gets a hint on how to supply it.
    if (!target.Tabulated() && target.centres.size() == 1 && target.fwhm.empty()) {
      problem += "; give --fwhm VALUE, or a fwhm column";
    }
    throw Failure("cannot resample " + options.input + " to " + request.path + ": " + problem);
  }
  // Placed before the branch so that images and libraries get the same notes, and before the long
  // work starts.
  SayNotes(matrix, options.quiet);
  if (!header.IsLibrary()) {
    ResampleImageFile(options, header, matrix, target, request.path);
    return;
  }
  // Whether the input is a library is known only from its header, so this cannot be refused while
  // the command line is parsed.
  if (!options.interleave.empty()) {
    throw UsageError("--interleave is for images; " + options.input + " is a spectral library");
  }

  LibraryResampleOptions library;
  // Handed on as an optional, unlike for images: the library resampler settles the type itself and
  // reports it in the result, which the summary prints.
  library.data_type = options.data_type;
  library.force = options.force;
  library.units = target.units;
  library.band_names = target.names;
  library.target = request.path;
  const LibraryResampleResult result =
      ResampleLibrary(options.input, header, matrix, options.output, library);
  // Must come before the general failure: a read error travels in the write status too, and
  // Explain would report it as a failed write.
  if (result.read_failed) {
    throw Failure("cannot read " + options.input + ": " + StatusText(result.write.status));
  }
  if (!result.ok()) Explain(result.write, options.output);
  // These are single values lost to gaps in particular spectra, on top of the target bands that
  // SayNotes has already reported as missing for all of them.
  if (!options.quiet && result.sparse_missing > 0) {
    Warn(std::to_string(result.sparse_missing) +
         " more values are missing: their spectra lack too many of the samples they need");
  }
  if (!options.quiet) {
    std::cout << "wrote " << options.output << " and " << LibraryHeaderPath(options.output) << ": "
              << result.spectra << (result.spectra == 1 ? " spectrum" : " spectra") << " of "
              << matrix.TargetCount() << " bands, data type " << DataTypeText(result.data_type)
              << "\n";
  }
}

}  // namespace

void AddResampleCommand(CLI::App& app) {
  auto options = std::make_shared<ResampleCommandOptions>();
  CLI::App* command = app.add_subcommand(
      "resample", "Resamples the spectra of a library to another sensor's bands.");
  command->add_option("INPUT", options->input, "Spectral library to resample")->required();
  command
      ->add_option("OUTPUT", options->output, "Data file of the new library (its header beside it)")
      ->required();
  CLI::Option* like = command->add_option(
      "--like", options->like, "Header or data file whose wavelength and fwhm are the target");
  CLI::Option* bands = command->add_option(
      "--bands", options->bands, "CSV of the target bands: 'wavelength,fwhm' with a header row");
  CLI::Option* srf = command->add_option(
      "--srf", options->srf,
      "Response functions: a spectral library of one spectrum per band, or a CSV "
      "'wavelength,<band>...'");
  // CLI11 makes an exclusion mutual, so these two calls cover all three pairs. Giving none of the
  // three is still accepted here and is refused by RequestOf.
  like->excludes(bands, srf);
  bands->excludes(srf);
  command->add_option("--units", options->units,
                      "Wavelength units of a CSV target (default: its column name's)");
  command->add_option("--fwhm", options->fwhm, "FWHM of every target band, in the target's units");
  CLI::Option* source_fwhm = command->add_option(
      "--source-fwhm", options->source_fwhm,
      "The source's FWHM: a CSV 'wavelength,fwhm', or a title line and one value per band");
  // The flag would make a given source FWHM pointless, so the two cannot be combined.
  command
      ->add_flag("--no-source-fwhm", options->no_source_fwhm,
                 "Do not narrow the target bands by the source's FWHM")
      ->excludes(source_fwhm);
  command->add_option("--data-type", options->data_type, "4 (float32) or 5 (float64) to store")
      ->check(CLI::IsMember({4, 5}));
  command
      ->add_option("--interleave", options->interleave,
                   "Interleave of an image written (default: the input's)")
      ->check(CLI::Validator(
          [](const std::string& name) {
            // A known name yields the empty string that CLI11 reads as valid; otherwise the text
            // becomes the error and lists the accepted names.
            return FindInterleave(name) ? std::string() : "must be " + InterleaveChoices();
          },
          InterleaveChoices()));
  command->add_option("--threads", options->threads,
                      "Threads that resample an image's pixels (default: every core)");
  command->add_flag("--quiet", options->quiet, "No notes, no summary and no progress bar");
  command->add_flag("--force", options->force, "Replace an existing library");
  // The callback shares ownership of the options, which the parser fills only after this function
  // has returned.
  command->callback([options] { RunResample(*options); });
}

}  // namespace varnholt::tool
