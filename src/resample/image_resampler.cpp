/*
 * Resamples the bands of an ENVI image and writes the new data file together with its header.
 * ResampleImage first checks the layout, the options and the size of the input, and only then
 * prepares the two outputs under one journal. ResampleLineBlocks does the computing and writes the
 * data; the header text is composed afterwards, since it depends on whether values were missing.
 * Both files are prepared before either is published, so an error up to that point leaves an old
 * image in place.
 */
#include "resample/image_resampler.h"

#include <memory>
#include <vector>

#include "header/line_composer.h"
#include "header/number_forms.h"
#include "platform/atomic_file.h"
#include "platform/path.h"
#include "platform/publish_together.h"
#include "platform/read_only_file.h"
#include "platform/replacement_journal.h"
#include "platform/resolve_path.h"
#include "resample/library_resampler.h"
#include "resample/line_blocks.h"
#include "spectral/image_layout.h"
#include "spectral/library_writer.h"
#include "spectral/missing_samples.h"
#include "spectral/sample_encoding.h"

namespace varnholt {
namespace {

// Writes an ENVI list: a line feed and a space after the opening brace, then items separated by ",
// ". No values give "{}".
std::string NumberList(const std::vector<double>& values) {
  std::string text = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += i == 0 ? "\n " : ", ";
    text += GeneralForm(values[i]);
  }
  return text + "}";
}

// Whether the data file holds the whole cube, before any output is made.
Status CheckInput(const std::string& path, const CubeLayout& layout) {
  ReadOnlyFile file;
  if (const Status opened = file.Open(path.c_str()); !opened) return opened;
  const std::optional<std::uint64_t> end = CubeEnd(layout);
  const std::optional<std::int64_t> size = file.Size();
  // A file longer than the cube is accepted. An extent or size that cannot be determined counts as
  // short.
  if (!end || !size || static_cast<std::uint64_t>(*size) < *end) {
    return Status::Fail(Reason::kShortData);
  }
  return Status::Ok();
}

}  // namespace

ImageResampleResult ResampleImage(const std::string& input, const BandHeader& header,
                                  const ResampleMatrix& matrix, const std::string& output,
                                  const ImageResampleOptions& options) {
  ImageResampleResult result;
  // Used for a request or header that does not suit, with a text for the user; `fail` below
  // reports a status together with the path it concerns.
  auto refuse = [&](const std::string& problem) {
    result.status = Status::Fail(Reason::kBadRequest);
    result.problem = problem;
    return result;
  };
  const ST_ImageHeaderInfo& info = header.info;
  CubeLayout in;
  switch (ImageLayoutOf(info, header.header_offset, in)) {
    case LayoutProblem::kNone:
      break;
    case LayoutProblem::kDataType:
      return refuse("its data type " + std::to_string(info.data_type) +
                    " is not one the library converts (" + DataTypeCodes(true) + ")");
    case LayoutProblem::kInterleave:
      return refuse("its interleave '" + info.interleave + "' is not " + InterleaveChoices());
    case LayoutProblem::kNegativeSize:
    case LayoutProblem::kNegativeOffset:
      return refuse("its header gives no samples or lines, or a negative header offset");
  }
  // Zero is refused here too, since the layout's own case covers negative sizes. The casts and
  // products that follow rely on positive values.
  if (in.samples <= 0 || in.lines <= 0 || header.header_offset < 0) {
    return refuse("its header gives no samples or lines, or a negative header offset");
  }
  // The matrix was built for a fixed number of source bands, so a header with another count cannot
  // be used with it.
  if (static_cast<std::size_t>(in.bands) != matrix.SourceCount()) {
    return refuse("its bands do not match the resampling's source");
  }
  if (options.data_type != 4 && options.data_type != 5) return refuse("data type must be 4 or 5");
  // An output name that is already a header's name would make both files land on one path.
  if (output == LibraryHeaderPath(output)) return refuse("the output would be its own header");

  if (const Status opened = CheckInput(input, in); !opened) {
    result.status = opened;
    result.path = input;
    return result;
  }
  // Without a choice by the caller the output keeps the input's interleave.
  const Interleave out_interleave = options.interleave.value_or(in.interleave);
  const ExistingFile existing = options.force ? ExistingFile::kReplace : ExistingFile::kRefuse;
  const std::string header_path = LibraryHeaderPath(output);
  auto fail = [&](const Status& status, const std::string& path) {
    result.status = status;
    result.path = path;
    return result;
  };
  // The data file and its header replace an old image together, under a
  // journal as a library's files do: a kill or a failed rename never leaves
  // new data beside the old header.
  ResolvedPath data_target, header_target;
  // The resolved paths are the ones compared and written, so the directory check below holds for
  // the real locations and not for the names as given.
  if (Status status = ResolvePathForWriting(output, data_target); !status)
    return fail(status, output);
  if (Status status = ResolvePathForWriting(header_path, header_target); !status)
    return fail(status, header_path);
  const std::string directory(SplitPath(data_target.path).directory);
  const std::string key(SplitPath(data_target.path).name);
  // One journal serves one directory, so both files have to lie in it.
  if (SplitPath(header_target.path).directory != directory)
    return fail(Status::Fail(Reason::kSplitLibrary), header_path);
  // ResolveJournal has to come before Begin, which takes the resolution it found for this
  // directory and key.
  Resolution resolution = Resolution::kNone;
  if (Status status = ResolveJournal(directory, key, resolution); !status)
    return fail(status, output);
  ReplacementJournal journal;
  if (Status status = journal.Begin(directory, key, resolution); !status)
    return fail(status, output);
  Status status;
  // Slot 0 is the data file and slot 1 the header, the same order in which they are passed to
  // PublishTogether.
  std::unique_ptr<AtomicFile> data =
      AtomicFile::Create(data_target.path, existing, status, journal.TemporaryPath(0));
  if (!data) return fail(status, output);
  std::unique_ptr<AtomicFile> text =
      AtomicFile::Create(header_target.path, existing, status, journal.TemporaryPath(1));
  if (!text) return fail(status, header_path);

  const std::size_t m = matrix.TargetCount();
  LineBlockJob job;
  job.input = input;
  job.layout = in;
  job.matrix = &matrix;
  // Input samples are matched against the source header's ignore value in the source's data type;
  // `ignore_value` further down is the one for the output.
  job.missing = MissingSamples(header.data_ignore_value, info.data_type);
  job.out_interleave = out_interleave;
  job.out_data_type = options.data_type;
  job.ignore_value = options.ignore_value;
  job.threads = options.threads;
  job.progress = options.progress;
  const LineBlockResult blocks = ResampleLineBlocks(job, *data);
  // The blocks are read and written in one pass, so the flag decides which of the two paths the
  // error is reported for.
  if (!blocks.status) return fail(blocks.status, blocks.read_failed ? input : output);
  result.missing_values = blocks.missing_values;

  // A closing brace would end the description early and a line break would split it, so a path
  // such as "a}b" is written as "a_b".
  std::string from = input;
  for (char& c : from) {
    if (c == '}' || c == '\n' || c == '\r') c = '_';
  }
  std::string lines = "ENVI\ndescription = {\n  resampled by varnholt from " + from + "}\n";
  lines += "samples = " + std::to_string(in.samples) + "\n";
  lines += "lines = " + std::to_string(in.lines) + "\n";
  lines += "bands = " + std::to_string(m) + "\n";
  lines += "header offset = 0\nfile type = ENVI Standard\n";
  lines += "data type = " + std::to_string(options.data_type) + "\n";
  lines += "interleave = " + std::string(InterleaveName(out_interleave)) + "\n";
  lines += "byte order = 0\n";
  // These entries already end in line feeds and go in as they were read.
  for (const std::string& entry : header.carried_entries) lines += entry;
  const char* units = UnitName(matrix.TargetUnit());
  if (*units != '\0') lines += std::string("wavelength units = ") + units + "\n";
  // Names are written only when there is one per target band; otherwise the header has no "band
  // names" entry.
  if (options.band_names.size() == m) {
    std::vector<std::string> names;
    for (const std::string& name : options.band_names) names.push_back(AsListItem(name));
    std::vector<std::string> composed;
    ComposeTextListLines("band names", names, composed);
    for (const std::string& line : composed) lines += line;
  }
  lines += "wavelength = " + NumberList(matrix.Centres()) + "\n";
  lines += "fwhm = " + NumberList(matrix.Fwhm()) + "\n";
  // Written when the output contains missing values, and also when the source declared an ignore
  // value although no sample was missing.
  if (result.missing_values > 0 || header.data_ignore_value) {
    lines += "data ignore value = " + GeneralForm(options.ignore_value) + "\n";
  }
  text->Write(lines);
  // The header is not prepared if the data file fails, so the data file's status is asked first to
  // name the file at fault.
  if (!data->Prepare() || !text->Prepare()) {
    result.status = !data->status() ? data->status() : text->status();
    result.path = !data->status() ? output : header_path;
    return result;
  }
  // `failed` is an index into this list: 0 stands for the data file, and another value is reported
  // as the header.
  const TogetherResult published = PublishTogether(journal, {data.get(), text.get()}, {}, true);
  if (!published.status)
    return fail(published.status, published.failed == 0 ? output : header_path);
  return result;
}

}  // namespace varnholt
